# Computer players on every shipped level: a headless, fast match runs to its end.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME e2e_ai_match
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/ai_match.py
                   ${ZARNOK_RUN_DIR} ${CMAKE_BINARY_DIR}/testrun/e2e_ai_match)
  set_tests_properties(e2e_ai_match PROPERTIES TIMEOUT 600)
endif()
