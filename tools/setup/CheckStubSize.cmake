# Strips a copy of the setup program and fails when it is larger than LIMIT bytes.
# Arguments: PROGRAM (the built program), STRIP (the strip tool), LIMIT (bytes); REPORT_ONLY=ON
# prints the size without failing (the build does that after every link).
foreach(argument PROGRAM STRIP LIMIT)
  if(NOT DEFINED ${argument} OR "${${argument}}" STREQUAL "")
    message(FATAL_ERROR "CheckStubSize: ${argument} is not set")
  endif()
endforeach()

get_filename_component(name "${PROGRAM}" NAME)
get_filename_component(folder "${PROGRAM}" DIRECTORY)
set(copy "${folder}/${name}.stripped")
file(COPY_FILE "${PROGRAM}" "${copy}")
execute_process(COMMAND "${STRIP}" --strip-all "${copy}" RESULT_VARIABLE stripped)
if(NOT stripped EQUAL 0)
  file(REMOVE "${copy}")
  message(FATAL_ERROR "CheckStubSize: ${STRIP} failed on ${copy}")
endif()
file(SIZE "${copy}" size)
file(REMOVE "${copy}")
math(EXPR kilobytes "(${size} + 1023) / 1024")
math(EXPR limitKilobytes "${LIMIT} / 1024")
if(size GREATER LIMIT AND NOT REPORT_ONLY)
  message(FATAL_ERROR "The stripped ${name} weighs ${size} bytes (${kilobytes} KB), above the "
                      "limit of ${LIMIT} bytes (${limitKilobytes} KB): the package's cabinet must "
                      "start within its first 524272 bytes.")
endif()
message(STATUS "The stripped ${name} weighs ${size} bytes (${kilobytes} KB); the limit is "
               "${limitKilobytes} KB.")
