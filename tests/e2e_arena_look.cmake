# The arena's look on the real game's F1 screenshots: figures' colours apart from each other and
# from every floor, floor, crates and walls apart in lightness, on every shipped level.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME e2e_arena_look
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/arena_look.py
                   ${ZARNOK_RUN_DIR} ${CMAKE_BINARY_DIR}/testrun/e2e_arena_look)
  set_tests_properties(e2e_arena_look PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
endif()
