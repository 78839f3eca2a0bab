# LAN search and NAT punch-through between network namespaces (skipped where not allowed).
if(TARGET zarnok_netprobe AND TARGET zarnok_masterserver)
  add_test(NAME e2e_discovery_netns
           COMMAND bash ${CMAKE_CURRENT_SOURCE_DIR}/e2e/discovery_netns.sh $<TARGET_FILE:zarnok_netprobe>
                   $<TARGET_FILE:zarnok_masterserver> ${CMAKE_BINARY_DIR}/testrun/e2e_discovery)
  set_tests_properties(e2e_discovery_netns PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 240)
endif()
