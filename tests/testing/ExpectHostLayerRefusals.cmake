# Runs the host layer check on the fixture tree tests/data/layering, whose runtime files break each
# rule once, and fails unless the check refuses every one of them and nothing else.
#
# cmake -DSOURCE_DIR=<the source tree> -P ExpectHostLayerRefusals.cmake
cmake_minimum_required(VERSION 3.25)

execute_process(
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${SOURCE_DIR}/tests/data/layering
          -P ${SOURCE_DIR}/cmake/CheckHostLayer.cmake
  RESULT_VARIABLE result ERROR_VARIABLE report OUTPUT_QUIET)
if(result EQUAL 0)
  message(FATAL_ERROR "The check passed a tree with host code outside platform/")
endif()

set(expected
  "engine/HostCode.cpp: a POSIX header: #include <unistd.h>"
  "engine/HostCode.cpp: a POSIX header: #include <sys/stat.h>"
  "engine/HostCode.cpp: a host call: bool Interactive"
  "engine/HostCode.cpp: a host file: bool Interactive"
  "engine/HostCode.cpp: a choice of host: #if defined(_WIN32)"
  "engine/HostCode.cpp: the authoring tool: #include \"authoring/PackageBuilder.h\""
  "tools/setup/Loader.cpp: a Windows header: #include <windows.h>"
  "tools/setup/Loader.cpp: the authoring tool: #include \"tools/tessaly/Commands.h\"")
set(missing "")
foreach(line IN LISTS expected)
  string(FIND "${report}" "${line}" at)
  if(at EQUAL -1)
    list(APPEND missing "${line}")
  endif()
endforeach()
if(missing)
  list(JOIN missing "\n  " text)
  message(FATAL_ERROR "The check missed:\n  ${text}\nIts report:\n${report}")
endif()
# Comments and the host layer itself are left alone.
foreach(allowed "A comment may name" "platform/linux/")
  string(FIND "${report}" "${allowed}" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "The check refused what it must allow (${allowed}):\n${report}")
  endif()
endforeach()
