# End to end: the menu driven with real X events, from the main menu through a match and back.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME e2e_menu
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/menu_e2e.py
                   ${ZARNOK_RUN_DIR} ${CMAKE_BINARY_DIR}/testrun/e2e_menu)
  # Its join that nobody answers uses the game's fixed client port.
  set_tests_properties(e2e_menu PROPERTIES TIMEOUT 300 RESOURCE_LOCK zarnok_game_ports)
endif()
if(Python3_Interpreter_FOUND)
  add_test(NAME e2e_menu_network
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/menu_network_e2e.py
                   ${ZARNOK_RUN_DIR} ${CMAKE_BINARY_DIR}/testrun/e2e_menu_network)
  # The menu hosts and joins on the game's fixed ports.
  set_tests_properties(e2e_menu_network PROPERTIES TIMEOUT 300 RESOURCE_LOCK zarnok_game_ports
                                                    SKIP_RETURN_CODE 77)
endif()
