# The content viewer with a data folder of its own (a copy of the baked one).
if(TARGET zarnok_viewer)
  add_test(NAME viewer_data_folder
           COMMAND sh ${CMAKE_CURRENT_SOURCE_DIR}/tools/viewer_data_folder.sh $<TARGET_FILE:zarnok_viewer>
                   ${ZARNOK_RUN_DIR} ${CMAKE_BINARY_DIR}/testrun/viewer_data_folder)
  set_tests_properties(viewer_data_folder PROPERTIES TIMEOUT 120 SKIP_RETURN_CODE 77)
endif()
