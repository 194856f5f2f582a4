# Writes the manual page of the toolbox from its own help texts, so that the page and `--help`
# never say different things: `tessaly --help` gives the description and the list of commands,
# `tessaly COMMAND --help` each command's section, word for word.
# cmake -DTOOL=path/to/tessaly -DOUTPUT=tessaly.1 -DVERSION=x.y.z -P TessalyManPage.cmake

function(help_text out)
  execute_process(COMMAND "${TOOL}" ${ARGN} OUTPUT_VARIABLE text RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "'tessaly ${ARGN}' failed (${status})")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The text as roff shows it unfilled: a backslash is written "\e", and a line that begins with a
# dot or an apostrophe gets "\&" in front, so that it is no request.
function(roff_block out text)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" text "${text}")
  set(${out} ".nf\n${text}.fi\n" PARENT_SCOPE)
endfunction()

help_text(overview --help)
roff_block(page_description "${overview}")
string(CONCAT page ".TH TESSALY 1 \"\" \"tessaly ${VERSION}\" \"User Commands\"\n"
         ".SH NAME\n"
         "tessaly \\- the toolbox for installer authors and administrators\n"
         ".SH SYNOPSIS\n"
         ".B tessaly\n"
         ".I COMMAND\n"
         ".RI [ ARGUMENTS ...]\n"
         ".SH DESCRIPTION\n"
         "${page_description}"
         ".SH COMMANDS\n")
# The commands are the lines of the overview after "Commands:" that start with two blanks and a
# lower-case name.
string(REGEX REPLACE "^.*\nCommands:\n" "" listing "${overview}")
string(REGEX MATCHALL "(^|\n)  [a-z]+ " names "${listing}")
if(NOT names)
  message(FATAL_ERROR "'tessaly --help' lists no commands")
endif()
foreach(name IN LISTS names)
  string(STRIP "${name}" name)
  help_text(usage ${name} --help)
  roff_block(section "${usage}")
  string(APPEND page ".SS ${name}\n${section}")
endforeach()
file(WRITE "${OUTPUT}" "${page}")
