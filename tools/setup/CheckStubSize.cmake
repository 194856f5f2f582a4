# Strips a copy of the setup program and fails when it is larger than LIMIT bytes.
# Arguments: PROGRAM (the built program), STRIP and NM (the binutils), LIMIT and CABINET_LIMIT
# (bytes, from packages/PackageLimits.h), OPTIMISED (1 in an optimised configuration; otherwise
# nothing is measured), SUBSYSTEMS (lines "FOLDER LIBRARY-FILE") and REPORT_SCRIPT (the awk program
# that sums the program's symbols per folder). AT_LINK=ON runs as the last step of the link: it
# also prints the size per subsystem, and removes the program when it is too large, so that the
# next build links it again instead of taking it as up to date. REPORT_ONLY=ON prints the size and
# the report of a program that travels inside another (the engine inside the setup program's
# loader) and checks no limit.
if(NOT OPTIMISED)
  return()
endif()
set(required PROGRAM STRIP LIMIT CABINET_LIMIT)
if(REPORT_ONLY)
  set(required PROGRAM STRIP)
endif()
foreach(argument IN LISTS required)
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
if(NOT REPORT_ONLY)
  math(EXPR limitKilobytes "${LIMIT} / 1024")
endif()

# What each subsystem's code and data weigh in the program: every symbol of the unstripped program
# is charged to the folder whose library defines it; the rest is the C++ library's templates, the
# C runtime, and what no symbol covers (headers, dynamic linking, unwind tables, alignment).
if((AT_LINK OR REPORT_ONLY) AND NM AND SUBSYSTEMS AND REPORT_SCRIPT AND EXISTS "${SUBSYSTEMS}")
  set(symbols "${folder}/${name}.symbols")
  file(REMOVE_RECURSE "${symbols}")
  file(MAKE_DIRECTORY "${symbols}")
  file(STRINGS "${SUBSYSTEMS}" entries)
  set(libraryLists "")
  set(count 0)
  foreach(entry IN LISTS entries)
    string(REGEX MATCH "^([^ ]+) (.+)$" matched "${entry}")
    string(REPLACE "/" "_" subsystem "${CMAKE_MATCH_1}")
    math(EXPR count "${count} + 1")
    set(list "${symbols}/${subsystem}@${count}")
    execute_process(COMMAND "${NM}" --defined-only "${CMAKE_MATCH_2}" OUTPUT_FILE "${list}" ERROR_QUIET)
    list(APPEND libraryLists "${list}")
  endforeach()
  execute_process(COMMAND "${NM}" --defined-only --size-sort -S "${PROGRAM}"
                  OUTPUT_FILE "${symbols}/program" ERROR_QUIET)
  execute_process(COMMAND awk -v "total=${size}" -f "${REPORT_SCRIPT}" ${libraryLists} "${symbols}/program"
                  OUTPUT_VARIABLE report)
  file(REMOVE_RECURSE "${symbols}")
endif()

if(REPORT_ONLY)
  message(STATUS "The stripped ${name} weighs ${size} bytes (${kilobytes} KB).\n${report}")
  return()
endif()
if(size GREATER LIMIT)
  if(AT_LINK)
    file(REMOVE "${PROGRAM}")
  endif()
  message(FATAL_ERROR "The stripped ${name} weighs ${size} bytes (${kilobytes} KB), above the "
                      "limit of ${LIMIT} bytes (${limitKilobytes} KB) in packages/PackageLimits.h: "
                      "the package's cabinet must start within its first ${CABINET_LIMIT} bytes.\n"
                      "${report}")
endif()
math(EXPR left "${LIMIT} - ${size}")
message(STATUS "The stripped ${name} weighs ${size} bytes (${kilobytes} KB); the limit is "
               "${limitKilobytes} KB, ${left} bytes left.\n${report}")
