# cmake -DGENERATOR=... -DOUTPUT=... -DSHIPPED=... -P compare_generated_firmware.cmake
# Runs the firmware generator and fails unless its output equals the shipped file.
execute_process(COMMAND ${GENERATOR} ${OUTPUT} RESULT_VARIABLE generated)
if(NOT generated EQUAL 0)
  message(FATAL_ERROR "${GENERATOR} failed: ${generated}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${OUTPUT} ${SHIPPED} RESULT_VARIABLE differs)
if(NOT differs EQUAL 0)
  message(FATAL_ERROR "${SHIPPED} differs from what the generator writes (${OUTPUT}); regenerate it")
endif()
