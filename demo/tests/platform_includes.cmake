# Checks the direction of the includes in demo/: a header of posix/ or windows/ is included only
# from its own folder (and by the tests, which drive a platform). What decides on plain data
# (keys/), the API both platforms share (key_press.hpp, key_source.hpp, read_key.hpp) and the
# programs over it name no platform; a platform names no other.
#
#   cmake -DDEMO_DIR=<source>/demo -P platform_includes.cmake
#
# The files are listed when the test runs, so a new one is checked without configuring again.
if(NOT IS_DIRECTORY "${DEMO_DIR}")
  message(FATAL_ERROR "DEMO_DIR is not a folder: '${DEMO_DIR}'")
endif()

file(GLOB_RECURSE sources RELATIVE "${DEMO_DIR}" "${DEMO_DIR}/*.hpp" "${DEMO_DIR}/*.cpp"
     "${DEMO_DIR}/*.h" "${DEMO_DIR}/*.c")
# Spaces may stand around the '#'; the path may be the project's (demo/posix/...) or relative.
set(platform_include "^[ \t]*#[ \t]*include[ \t]*[\"<](demo/|(\\.\\./)*)(posix|windows)/")
set(checked 0)
set(faults "")
foreach(source IN LISTS sources)
  if(source MATCHES "^tests/")
    continue()
  endif()
  math(EXPR checked "${checked} + 1")
  file(STRINGS "${DEMO_DIR}/${source}" includes REGEX "${platform_include}")
  foreach(line IN LISTS includes)
    string(REGEX MATCH "${platform_include}" matched "${line}")
    set(folder "${CMAKE_MATCH_3}")
    if(NOT source MATCHES "^${folder}/")
      string(STRIP "${line}" line)
      string(APPEND faults "\n  demo/${source}: ${line}")
    endif()
  endforeach()
endforeach()

# A glob that found nothing would pass whatever the tree holds.
if(checked LESS 10)
  message(FATAL_ERROR "only ${checked} sources found under ${DEMO_DIR}")
endif()
if(faults)
  message(FATAL_ERROR "a platform's header included from outside its folder:${faults}")
endif()
message(STATUS "${checked} sources, each including no other folder's platform header")
