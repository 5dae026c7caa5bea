# The Debian packages, made with CPack from the `deb` preset: cmake --preset deb && cmake --build
# --preset deb && cpack --preset deb. Two packages from one source, number-demo, as Debian splits
# a library from its program:
# - number-demo: the programs, number-demo and number-demo-keys, and their manual pages (install
#   component number_demo_program), linked dynamically as Debian's policy asks, with the
#   dependencies dpkg-shlibdeps finds;
# - libnumber-demo-dev (Architecture: all): the header, the CMake package number-demo and
#   number-demo.pc (install component number_demo_development), which depend on nothing.
# Each carries the licence as its copyright file, the one Debian's policy names, and a changelog
# entry for this version; the plain licence file of `cmake --install` is left out. Built with
# SOURCE_DATE_EPOCH set (to the last commit's time, say), two builds of one commit make the same
# bytes: every time stamp is that time, and nothing records the build's folder.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME number-demo)
set(CPACK_PACKAGE_VENDOR "The number-demo authors")
# A maintainer address is mandatory in a Debian package, and the project has none: the default
# is in the .invalid domain, which never delivers mail (RFC 2606); a packager passes their own
# with -DCPACK_PACKAGE_CONTACT=...
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "The number-demo authors <authors@number-demo.invalid>")
endif()
# Each package's description below starts with its own summary line; CPack puts the project-wide
# summary in front of it unless that is CPack's own default, which is therefore what this is.
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "${CMAKE_PROJECT_NAME} built using CMake")
# The homepage field would be the Debian package's Homepage, which must be a URL; there is none.
set(CPACK_PACKAGE_HOMEPAGE_URL "")
# Installed with DESTDIR, so that the prefix the install sees is /usr, which number-demo.pc
# records.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SOURCE number-demo)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# One package per group; each group is an install component and the component of its Debian
# documents, which a plain install leaves out.
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ONE_PER_GROUP)
set(CPACK_COMPONENTS_ALL number_demo_program number_demo_program_deb number_demo_development
                         number_demo_development_deb)
set(CPACK_COMPONENT_NUMBER_DEMO_PROGRAM_GROUP program)
set(CPACK_COMPONENT_NUMBER_DEMO_PROGRAM_DEB_GROUP program)
set(CPACK_COMPONENT_NUMBER_DEMO_DEVELOPMENT_GROUP development)
set(CPACK_COMPONENT_NUMBER_DEMO_DEVELOPMENT_DEB_GROUP development)

set(CPACK_DEBIAN_PROGRAM_PACKAGE_NAME number-demo)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SECTION misc)
set(CPACK_DEBIAN_PROGRAM_PACKAGE_SHLIBDEPS ON)
# The long descriptions, in lines that fit an 80-column terminal as Debian's policy asks.
set(CPACK_DEBIAN_PROGRAM_DESCRIPTION
    "binary32 value type demonstration that waits for one key
number-demo prints five results of Number, a header-only C++20 value type
that holds an IEEE-754 binary32 value, then waits for one key press on the
terminal and exits with the key's code. Keys without a character give 0 and
their PC scan code. number-demo-keys shows how each key pressed reads: its
codes, its name and the bytes the terminal sent. MIT licence.")

set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_NAME libnumber-demo-dev)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_ARCHITECTURE all)
set(CPACK_DEBIAN_DEVELOPMENT_DESCRIPTION
    "header-only C++20 binary32 value type Number
Number holds one IEEE-754 binary32 value and defines set, get, binary +,
unary - and binary -, and compiles to the same instructions as float.
.
This package holds the header <number/number.hpp>, the CMake package
number-demo (find_package(number-demo), target number::number) and the
pkg-config file number-demo.pc; it needs a C++20 compiler. MIT licence.")

# The changelog entry of this version, dated when the build is configured (or SOURCE_DATE_EPOCH),
# compressed as the manual page is; each package has it and the copyright in its own folder.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian @ONLY CONTENT
"${CPACK_DEBIAN_PACKAGE_SOURCE} (${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium

  * Package ${CPACK_DEBIAN_PACKAGE_SOURCE} ${PROJECT_VERSION} with CPack.

 -- ${CPACK_PACKAGE_CONTACT}  ${changelog_date}
")
if(NUMBER_DEMO_GZIP)
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian)
  add_custom_command(OUTPUT ${changelog}.gz
                     COMMAND ${NUMBER_DEMO_GZIP} -9n -c ${changelog} > ${changelog}.gz
                     DEPENDS ${changelog} VERBATIM)
  add_custom_target(number_demo_changelog ALL DEPENDS ${changelog}.gz)
endif()
foreach(group IN ITEMS PROGRAM DEVELOPMENT)
  set(doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_DEBIAN_${group}_PACKAGE_NAME})
  string(TOLOWER number_demo_${group}_deb component)
  install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${doc_dir} RENAME copyright
          COMPONENT ${component} EXCLUDE_FROM_ALL)
  if(NUMBER_DEMO_GZIP)
    install(FILES ${changelog}.gz DESTINATION ${doc_dir} COMPONENT ${component} EXCLUDE_FROM_ALL)
  endif()
endforeach()

include(CPack)
