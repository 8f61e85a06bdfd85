# The plain build (no tests, no benchmarks) fails on an include up the layers before it compiles
# anything, and passes once the include is gone: in a copy of the tree, an upward include is
# planted in a source file, then a new header that includes upward is added.
#   cmake -DHOF_SOURCE=TREE -DHOF_WORK=FOLDER -DHOF_GENERATOR=NAME -DHOF_CXX=COMPILER
#         -P tests/plain_build_layers.cmake
cmake_minimum_required(VERSION 3.20)

set(tree "${HOF_WORK}/tree")
set(build "${HOF_WORK}/build")
file(REMOVE_RECURSE "${HOF_WORK}")
foreach(item CMakeLists.txt README.md LICENSE examples app tools repair services host screen packaging doc
    debian scripts)
  file(COPY "${HOF_SOURCE}/${item}" DESTINATION "${tree}")
endforeach()

execute_process(
  COMMAND "${CMAKE_COMMAND}" -S "${tree}" -B "${build}" -G "${HOF_GENERATOR}"
    -DCMAKE_BUILD_TYPE=Release "-DCMAKE_CXX_COMPILER=${HOF_CXX}"
  RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "the copy of the tree does not configure:\n${output}")
endif()

# Builds the copy (with the given build arguments) and checks the outcome: PASS, or FAIL with
# the check's words for the planted include in its output.
function(expect_build outcome words)
  execute_process(COMMAND "${CMAKE_COMMAND}" --build "${build}" ${ARGN}
    RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(outcome STREQUAL "PASS" AND NOT status EQUAL 0)
    message(FATAL_ERROR "the build of the copy fails with no upward include:\n${output}")
  endif()
  if(outcome STREQUAL "FAIL")
    if(status EQUAL 0)
      message(FATAL_ERROR "the build passed with ${words}:\n${output}")
    endif()
    string(FIND "${output}" "${words}" found)
    if(found EQUAL -1)
      message(FATAL_ERROR "the build failed, but not on ${words}:\n${output}")
    endif()
  endif()
endfunction()

expect_build(PASS "" --target hof_layers)

# An upward include in a file that the build compiles: the whole build fails, and nothing of
# the program was made.
set(planted "${tree}/services/line_file.cc")
file(READ "${planted}" kept)
file(APPEND "${planted}" "#include \"repair/run_repair.h\"\n")
expect_build(FAIL "services/line_file.cc includes \"repair/run_repair.h\"")
if(EXISTS "${build}/hofrepair" OR EXISTS "${build}/hofcmd")
  message(FATAL_ERROR "the build made a program before the check failed")
endif()
file(WRITE "${planted}" "${kept}")
expect_build(PASS "" --target hof_layers)

# A new header with an upward include, which no list of the build names.
file(WRITE "${tree}/screen/planted.h" "#pragma once\n#include \"services/console.h\"\n")
expect_build(FAIL "screen/planted.h includes \"services/console.h\"" --target hof_layers)
file(REMOVE "${tree}/screen/planted.h")
expect_build(PASS "" --target hof_layers)

file(REMOVE_RECURSE "${HOF_WORK}")
