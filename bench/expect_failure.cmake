# Runs PROGRAM with the one argument ARG and passes when it exits 1 and its
# error output holds MESSAGE: how a benchmark run must end when it fails.
execute_process(COMMAND ${PROGRAM} ${ARG} RESULT_VARIABLE status OUTPUT_QUIET ERROR_VARIABLE errors)
if(NOT status EQUAL 1)
  message(FATAL_ERROR "${PROGRAM} ${ARG} exited with ${status}, not 1:\n${errors}")
endif()
string(FIND "${errors}" "${MESSAGE}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "${PROGRAM} ${ARG} did not say \"${MESSAGE}\":\n${errors}")
endif()
