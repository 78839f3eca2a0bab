# End to end: the command-line match, headless and fast on every shipped level, then with a window.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME e2e_commandline
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/commandline_e2e.py
                   ${ZARNOK_RUN_DIR} ${CMAKE_BINARY_DIR}/testrun/e2e_commandline)
  set_tests_properties(e2e_commandline PROPERTIES TIMEOUT 400)
endif()
