# End to end: a match in a real window on a private Xvfb display, played with real key events.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME e2e_match
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/match_e2e.py
                   ${ZARNOK_RUN_DIR} ${CMAKE_BINARY_DIR}/testrun/e2e_match)
  set_tests_properties(e2e_match PROPERTIES TIMEOUT 300)
endif()
