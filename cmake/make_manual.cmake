# cmake -DHELP2MAN=... -DPROGRAM=... -DNAME=... -DINCLUDE=... -DPAGE=<page.1> -P make_manual.cmake
# The manual page of PROGRAM from its --help and --version, with the sections of INCLUDE, as PAGE and
# compressed beside it as PAGE.gz (how man pages are installed). The help's "Exit status:" paragraph
# becomes a section of its own, where readers of manual pages look for it, and its examples stay one
# command a line.
execute_process(
  COMMAND "${HELP2MAN}" --no-info --section=1 "--name=${NAME}" "--include=${INCLUDE}" "--output=${PAGE}" "${PROGRAM}"
  RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "help2man could not make the manual page of ${PROGRAM}")
endif()
file(READ "${PAGE}" text)
string(REPLACE ".SS \"Exit status:\"" ".SH \"EXIT STATUS\"" text "${text}")
# One command a line in EXAMPLES, as the help shows them, not filled into a paragraph.
string(FIND "${text}" ".SH EXAMPLES\n.IP\n" examples)
if(examples GREATER_EQUAL 0)
  string(REPLACE ".SH EXAMPLES\n.IP\n" ".SH EXAMPLES\n.IP\n.nf\n" text "${text}")
  string(SUBSTRING "${text}" ${examples} -1 rest)
  string(FIND "${rest}" "\n.SH " next)
  if(next LESS 0)
    string(LENGTH "${rest}" next)
  endif()
  string(SUBSTRING "${rest}" 0 ${next} section)
  string(SUBSTRING "${rest}" ${next} -1 after)
  string(SUBSTRING "${text}" 0 ${examples} before)
  set(text "${before}${section}\n.fi${after}")
endif()
file(WRITE "${PAGE}" "${text}")
# -n: no name or time stamp inside, so the same page compresses to the same bytes.
execute_process(COMMAND gzip -9 -n -k -f "${PAGE}" RESULT_VARIABLE failed)
if(failed)
  message(FATAL_ERROR "gzip failed on ${PAGE}")
endif()
