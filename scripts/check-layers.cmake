# Checks that the layers go one way: no file includes a header of a layer above or beside its
# own, and the screen library stands on the standard library alone. Every build runs it before
# it compiles anything (CMakeLists.txt), so an upward include fails the build; the tests run it
# and its self-test too. It needs nothing but CMake.
#
#   cmake -DHOF_ROOT=ROOT [-DHOF_STAMP=FILE] -P scripts/check-layers.cmake
#       checks the tree at ROOT; when it passes, writes FILE, the build's mark of a passed check
#   cmake -DHOF_ROOT=ROOT -DHOF_SELF_TEST=WORK -P scripts/check-layers.cmake
#       copies the layered folders of ROOT into the folder WORK, plants one upward include at a
#       time, and fails unless the check catches each
#
# The layers, from the top:
#   app, tools        may include repair, services, host, host/posix, screen
#   repair            services, screen
#   services          host (the seams), screen
#   host              (the seams) screen
#   host/posix        host, screen
#   host/fake         host, screen
#   screen            screen alone, and no platform header
# A test beside the code (*_test.cc) may also include host/fake and tests/support; the
# folders tests/ and bench/ may include anything.
cmake_minimum_required(VERSION 3.20)

set(hof_layered_folders app tools repair services host screen)

# The layers that a file of the tree may include.
function(hof_allowed_layers file out)
  if(file MATCHES "^(app|tools)/")
    set(allowed app tools repair services host host/posix screen)
  elseif(file MATCHES "^repair/")
    set(allowed repair services screen)
  elseif(file MATCHES "^services/")
    set(allowed services host screen)
  elseif(file MATCHES "^host/posix/")
    set(allowed host host/posix screen)
  elseif(file MATCHES "^host/fake/")
    set(allowed host host/fake screen)
  elseif(file MATCHES "^host/")
    set(allowed host screen)
  elseif(file MATCHES "^screen/")
    set(allowed screen)
  endif()
  if(file MATCHES "_test\\.cc$")
    list(APPEND allowed host/fake tests)
  endif()
  set(${out} "${allowed}" PARENT_SCOPE)
endfunction()

# The layer of an included header, as the layers name them; empty for a header outside them.
function(hof_layer_of header out)
  if(header MATCHES "^host/(posix|fake)/")
    set(layer "host/${CMAKE_MATCH_1}")
  elseif(header MATCHES "^([^/]+)/")
    set(layer "${CMAKE_MATCH_1}")
  else()
    set(layer "")
  endif()
  set(${out} "${layer}" PARENT_SCOPE)
endfunction()

# Sets `out` to the number of includes of the tree at `root` that break the layers, each told
# on standard error unless QUIET is given.
function(hof_check_tree root out)
  set(failures 0)
  set(globs)
  foreach(folder IN LISTS hof_layered_folders)
    list(APPEND globs "${root}/${folder}/*.h" "${root}/${folder}/*.cc")
  endforeach()
  file(GLOB_RECURSE files RELATIVE "${root}" LIST_DIRECTORIES false ${globs})
  list(SORT files)
  foreach(file IN LISTS files)
    hof_allowed_layers("${file}" allowed)
    file(STRINGS "${root}/${file}" includes ENCODING UTF-8
      REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
    foreach(line IN LISTS includes)
      if(line MATCHES "^[ \t]*#[ \t]*include[ \t]*\"([^\"]*)\"")
        set(included "${CMAKE_MATCH_1}")
        hof_layer_of("${included}" layer)
        if(NOT layer IN_LIST allowed)
          math(EXPR failures "${failures} + 1")
          if(NOT "QUIET" IN_LIST ARGN)
            message("check-layers: ${file} includes \"${included}\", from a layer above or beside its own")
          endif()
        endif()
      elseif(file MATCHES "^screen/" AND NOT file MATCHES "_test\\.cc$" AND line MATCHES
             "<((unistd|fcntl|poll|signal|termios|iconv|langinfo|locale|spawn|dirent)\\.h|sys/[^>]*)>")
        math(EXPR failures "${failures} + 1")
        if(NOT "QUIET" IN_LIST ARGN)
          message("check-layers: ${file} includes a platform header: <${CMAKE_MATCH_1}>")
        endif()
      endif()
    endforeach()
  endforeach()
  set(${out} ${failures} PARENT_SCOPE)
endfunction()

if(NOT DEFINED HOF_ROOT)
  message(FATAL_ERROR "check-layers: give the tree to check as -DHOF_ROOT=FOLDER")
endif()

if(DEFINED HOF_SELF_TEST)
  set(work "${HOF_SELF_TEST}")
  file(REMOVE_RECURSE "${work}")
  foreach(folder IN LISTS hof_layered_folders)
    file(COPY "${HOF_ROOT}/${folder}" DESTINATION "${work}")
  endforeach()
  hof_check_tree("${work}" failures)
  if(NOT failures EQUAL 0)
    message(FATAL_ERROR "check-layers: the tree fails before anything is planted")
  endif()
  # Each plant is an include that goes up (or sideways between the two hosts) by one layer, or
  # a platform header in the screen library.
  set(plants
    "services/line_file.cc|#include \"repair/run_repair.h\""
    "screen/renderer.cc|#include \"host/display.h\""
    "host/display.h|#include \"services/console.h\""
    "host/posix/terminal.cc|#include \"host/fake/display.h\""
    "repair/text.cc|#include \"host/posix/terminal.h\""
    "screen/cell_screen.cc|#include <unistd.h>")
  foreach(plant IN LISTS plants)
    string(REPLACE "|" ";" plant "${plant}")
    list(GET plant 0 file)
    list(GET plant 1 line)
    file(READ "${work}/${file}" kept)
    file(APPEND "${work}/${file}" "${line}\n")
    hof_check_tree("${work}" failures QUIET)
    if(failures EQUAL 0)
      message(FATAL_ERROR "check-layers: ${line} in ${file} went unnoticed")
    endif()
    file(WRITE "${work}/${file}" "${kept}")
  endforeach()
  file(REMOVE_RECURSE "${work}")
  message("check-layers: every planted upward include was caught")
  return()
endif()

hof_check_tree("${HOF_ROOT}" failures)
if(NOT failures EQUAL 0)
  message(FATAL_ERROR "check-layers: ${failures} include(s) go up or across the layers")
endif()
if(DEFINED HOF_STAMP)
  file(WRITE "${HOF_STAMP}" "")
endif()
