# Runs morvid-soak (COMMAND, ARGUMENTS) and passes when it fails with exit
# status 1 and its report carries the EXPECTED text.
execute_process(COMMAND ${COMMAND} ${ARGUMENTS} RESULT_VARIABLE status OUTPUT_VARIABLE output ERROR_VARIABLE errors)
message("${output}${errors}")
if(NOT status EQUAL 1)
  message(FATAL_ERROR "morvid-soak ended with ${status}, not 1 (the soak's failure)")
endif()
string(FIND "${output}" "FAILED: ${EXPECTED}" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the report does not say \"${EXPECTED}\"")
endif()
