# Script mode (cmake -P): writes the gzipped manual page of a program from its
# own --help, so that the page never says other than the program.
#   -DPROGRAM=<built program> -DNAME=<name> -DSUMMARY=<one line> -DVERSION=<x.y.z>
#   -DOUTPUT=<name.1.gz>
foreach(var PROGRAM NAME SUMMARY VERSION OUTPUT)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "VarnockManualPage.cmake needs -D${var}=...")
  endif()
endforeach()
execute_process(COMMAND ${PROGRAM} --help OUTPUT_VARIABLE help RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --help failed (${status})")
endif()
string(REPLACE "${PROGRAM}" "${NAME}" help "${help}")
# roff: a backslash is \e, a line that starts with . or ' is text only after \&.
string(REPLACE "\\" "\\e" help "${help}")
string(REGEX REPLACE "(^|\n)([.'])" "\\1\\\\&\\2" help "${help}")
string(TOUPPER ${NAME} title)
string(REPLACE "-" "\\-" name_in_roff ${NAME})
file(WRITE ${OUTPUT}.tmp
  ".TH ${title} 1 \"\" \"Varnock ${VERSION}\" \"User Commands\"\n"
  ".SH NAME\n${name_in_roff} \\- ${SUMMARY}\n"
  ".SH DESCRIPTION\n.nf\n${help}.fi\n"
  ".SH SEE ALSO\nThe guides in /usr/share/doc/varnock/docs/ (README.md, runtime.md, bdfgen.md).\n")
# gzip -n: no name or time stamp, so that the same page gives the same bytes.
execute_process(COMMAND gzip -9nc ${OUTPUT}.tmp OUTPUT_FILE ${OUTPUT} COMMAND_ERROR_IS_FATAL ANY)
file(REMOVE ${OUTPUT}.tmp)
