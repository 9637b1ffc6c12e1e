# Plays one golden session and compares its transcript with the expected one beside it. A
# matching transcript is not enough: qhost must also exit as the transcript says (1 when the
# script stops at an error, which the transcript shows as a "! SCRIPT:LINE: ..." entry, else 0)
# and print no sanitizer report, which may come after the last line of the transcript.
get_filename_component(dir ${SCRIPT} DIRECTORY)
get_filename_component(name ${SCRIPT} NAME_WE)
set(expected ${dir}/${name}.out)
execute_process(COMMAND ${QHOST} --plugin ${PLUGIN} --deterministic ${SCRIPT}
  WORKING_DIRECTORY ${SOURCE_DIR}
  OUTPUT_VARIABLE transcript ERROR_VARIABLE errors RESULT_VARIABLE status)

set(sanitizer_report "(AddressSanitizer|LeakSanitizer|UndefinedBehaviorSanitizer|MemorySanitizer|ThreadSanitizer|runtime error: )")
if(errors MATCHES "${sanitizer_report}")
  message(FATAL_ERROR "qhost printed a sanitizer report (status ${status}):\n${errors}")
endif()

if(DEFINED ENV{UPDATE} AND "$ENV{UPDATE}" STREQUAL "1")
  file(WRITE ${expected} "${transcript}")
  message(STATUS "updated ${expected}")
  return()
endif()
if(NOT EXISTS ${expected})
  message(FATAL_ERROR "no expected transcript ${expected}; run with UPDATE=1 and review it")
endif()
file(READ ${expected} want)
if(NOT transcript STREQUAL want)
  set(actual ${CMAKE_CURRENT_BINARY_DIR}/${name}.actual)
  file(WRITE ${actual} "${transcript}")
  execute_process(COMMAND diff -u ${expected} ${actual} OUTPUT_VARIABLE difference)
  message(FATAL_ERROR "transcript differs from ${expected} (status ${status}):\n${difference}\n${errors}")
endif()

# The script's own error entry ("! tests/sessions/NAME.qs:12: ...") means it stopped there.
string(REGEX MATCH "(^|\n)! [^\n]*${name}\\.qs:[0-9]+: " stopped "${transcript}")
if(stopped)
  set(want_status 1)
else()
  set(want_status 0)
endif()
if(NOT "${status}" STREQUAL "${want_status}")
  message(FATAL_ERROR "qhost exited with status ${status}, not ${want_status}, although the transcript matches:\n${errors}")
endif()
