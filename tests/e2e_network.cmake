# A network match across processes: a dedicated host and two clients through a lossy relay.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME e2e_network_match
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/network_match.py
                   ${ZARNOK_RUN_DIR} ${CMAKE_BINARY_DIR}/testrun/e2e_network_match)
  set_tests_properties(e2e_network_match PROPERTIES TIMEOUT 900)
endif()
