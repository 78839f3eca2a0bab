# End to end: the real game binary on a private Xvfb display, driven with X events (F1, close).
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME e2e_game
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/game_e2e.py
                   ${ZARNOK_RUN_DIR} ${CMAKE_BINARY_DIR}/testrun/e2e_game)
  set_tests_properties(e2e_game PROPERTIES TIMEOUT 400)
endif()
