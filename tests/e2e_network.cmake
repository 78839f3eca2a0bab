# A network match across processes: a dedicated host and two clients through a lossy relay.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  add_test(NAME e2e_network_match
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/network_match.py
                   ${ZARNOK_RUN_DIR} ${CMAKE_BINARY_DIR}/testrun/e2e_network_match)
  set_tests_properties(e2e_network_match PROPERTIES TIMEOUT 900)
endif()
# The same match across network namespaces with loss set by nftables (skipped where not allowed).
add_test(NAME e2e_network_match_netns
         COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/network_match_netns.sh ${ZARNOK_RUN_DIR}
                 ${CMAKE_BINARY_DIR}/testrun/e2e_network_match_netns)
set_tests_properties(e2e_network_match_netns PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 600)
# A client stopped and resumed, then a killed host, with real processes.
if(Python3_Interpreter_FOUND)
  add_test(NAME e2e_network_faults
           COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/e2e/network_faults.py
                   ${ZARNOK_RUN_DIR} ${CMAKE_BINARY_DIR}/testrun/e2e_network_faults)
  set_tests_properties(e2e_network_faults PROPERTIES TIMEOUT 120)
endif()
