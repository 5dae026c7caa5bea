# The Debian package, made with CPack: cpack --preset release (after building that preset). It
# holds what `cmake --install` installs, under /usr: the program, its manual page, the header, the
# CMake package and number.pc; the licence goes in as the copyright file Debian's policy names,
# with a changelog entry for this version. Dependencies come from dpkg-shlibdeps. The package is
# made from the release preset, whose program is linked statically: it starts fastest and needs
# no shared library, so the package depends on nothing (a dynamic build gets libc6 and
# libstdc++6 from dpkg-shlibdeps).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME number-demo)
set(CPACK_PACKAGE_VENDOR "The number-demo authors")
# A maintainer address is mandatory in a Debian package, and the project has none: the default
# is in the .invalid domain, which never delivers mail (RFC 2606); a packager passes their own
# with -DCPACK_PACKAGE_CONTACT=...
if(NOT CPACK_PACKAGE_CONTACT)
  set(CPACK_PACKAGE_CONTACT "The number-demo authors <authors@number-demo.invalid>")
endif()
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "binary32 value type and a one-key console demo")
# The long description, in lines that fit an 80-column terminal as Debian's policy asks.
set(CPACK_PACKAGE_DESCRIPTION
    "number-demo prints five results of Number, a header-only C++20 value type
that holds an IEEE-754 binary32 value, then waits for one key press on the
terminal and exits with the key's code. Keys without a character give 0 and
their PC scan code.

The package also installs the Number header, its CMake package
(find_package(number)) and a pkg-config file (number.pc). MIT licence.")
# The homepage field would be the Debian package's Homepage, which must be a URL; there is none.
set(CPACK_PACKAGE_HOMEPAGE_URL "")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
# Installed with DESTDIR, so that the prefix the install sees is /usr, which number.pc records.
set(CPACK_SET_DESTDIR ON)
set(CPACK_INSTALL_PREFIX /usr)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

# The files only the Debian package carries, in a component of their own that a plain install
# leaves out; the package takes the default component and this one, not the plain licence.
set(deb_doc_dir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${CPACK_PACKAGE_NAME})
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${deb_doc_dir} RENAME copyright
        COMPONENT deb EXCLUDE_FROM_ALL)

# The changelog entry of this version, dated when the build is configured (or SOURCE_DATE_EPOCH),
# compressed as the manual page is.
string(TIMESTAMP changelog_date "%a, %d %b %Y %H:%M:%S +0000" UTC)
file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian @ONLY CONTENT
"${CPACK_PACKAGE_NAME} (${PROJECT_VERSION}-${CPACK_DEBIAN_PACKAGE_RELEASE}) unstable; urgency=medium

  * Package ${CPACK_PACKAGE_NAME} ${PROJECT_VERSION} with CPack.

 -- ${CPACK_PACKAGE_CONTACT}  ${changelog_date}
")
if(NUMBER_DEMO_GZIP)
  set(changelog ${CMAKE_CURRENT_BINARY_DIR}/changelog.Debian)
  add_custom_command(OUTPUT ${changelog}.gz
                     COMMAND ${NUMBER_DEMO_GZIP} -9n -c ${changelog} > ${changelog}.gz
                     DEPENDS ${changelog} VERBATIM)
  add_custom_target(number_demo_changelog ALL DEPENDS ${changelog}.gz)
  install(FILES ${changelog}.gz DESTINATION ${deb_doc_dir} COMPONENT deb EXCLUDE_FROM_ALL)
endif()

if(NUMBER_DEMO_STATIC_RUNTIME)
  # lintian takes a static program for a mistake unless told otherwise. Here it is the point: it
  # starts with fewer instructions than a dynamically linked C program (README, Performance).
  file(CONFIGURE OUTPUT ${CMAKE_CURRENT_BINARY_DIR}/lintian-overrides @ONLY CONTENT
"# Linked statically on purpose: no dynamic loading or relocation at start-up.
${CPACK_PACKAGE_NAME}: statically-linked-binary [usr/bin/number-demo]
")
  install(FILES ${CMAKE_CURRENT_BINARY_DIR}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/lintian/overrides RENAME ${CPACK_PACKAGE_NAME}
          COMPONENT deb EXCLUDE_FROM_ALL)
endif()

set(CPACK_INSTALL_CMAKE_PROJECTS "${CMAKE_BINARY_DIR};${PROJECT_NAME};Unspecified;/"
                                 "${CMAKE_BINARY_DIR};${PROJECT_NAME};deb;/")
include(CPack)
