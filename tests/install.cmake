# The installed game and the Debian package, checked the way a player gets them. Both need the
# whole build (the baked data, the icons, the manual page) and start the real game on a private
# Xvfb display.
find_package(Python3 COMPONENTS Interpreter)
if(Python3_Interpreter_FOUND)
  foreach(mode tree package launcher)
    add_test(NAME install_${mode}
             COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_SOURCE_DIR}/install/check_install.py ${mode}
                     ${CMAKE_BINARY_DIR} ${CMAKE_BINARY_DIR}/testrun/install_${mode})
    set_tests_properties(install_${mode} PROPERTIES TIMEOUT 400)
  endforeach()
endif()
