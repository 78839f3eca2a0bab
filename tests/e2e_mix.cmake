# End to end: the sound of a six-figure match, recorded from OpenAL Soft's wave output.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME e2e_mix
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/mix_e2e.py
                   ${ZARNOK_RUN_DIR} ${CMAKE_BINARY_DIR}/testrun/e2e_mix)
  set_tests_properties(e2e_mix PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
