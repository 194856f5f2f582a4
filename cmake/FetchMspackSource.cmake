# cmake -DDESTINATION=DIR [-DSOURCE=DIR] -P FetchMspackSource.cmake
#
# Puts libmspack's source into DESTINATION: a copy of SOURCE when given (a source tree fetched
# before, for builds without the network), else Debian's source package through `apt-get source`,
# which needs a deb-src entry (scripts/deps.sh adds one).
if(NOT DESTINATION)
  message(FATAL_ERROR "FetchMspackSource.cmake: DESTINATION is missing")
endif()
file(REMOVE_RECURSE "${DESTINATION}")
if(SOURCE)
  file(COPY "${SOURCE}/" DESTINATION "${DESTINATION}")
  return()
endif()
set(_work "${DESTINATION}.fetch")
file(REMOVE_RECURSE "${_work}")
file(MAKE_DIRECTORY "${_work}")
execute_process(COMMAND apt-get source --quiet libmspack
                WORKING_DIRECTORY "${_work}"
                RESULT_VARIABLE _result
                OUTPUT_VARIABLE _output ERROR_VARIABLE _output)
file(GLOB _trees LIST_DIRECTORIES true "${_work}/libmspack-*")
list(FILTER _trees EXCLUDE REGEX "\\.(dsc|tar\\..*)$")
if(NOT _result EQUAL 0 OR NOT _trees)
  message(FATAL_ERROR "apt-get source libmspack failed (run scripts/deps.sh, or give "
                      "-DTESSALY_LIBMSPACK_SOURCE=DIR):\n${_output}")
endif()
list(GET _trees 0 _tree)
file(RENAME "${_tree}" "${DESTINATION}")
file(REMOVE_RECURSE "${_work}")
