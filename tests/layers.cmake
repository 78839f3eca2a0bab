# The layers' include directories: a one-line file including a header compiles, or fails, with a
# layer's own include directories (docs/architecture.md). The headers each layer sees are the
# controls that show the probe itself compiles.
set(layer_probe ${CMAKE_CURRENT_SOURCE_DIR}/cmake/LayerProbe.cmake)
set(layer_cases
  # layer         header                           expect
  zgame_world     game/ZarnokGame.h                missing
  zgame_world     game/actors/ZarnokPickup.h       missing
  zgame_world     game/Scene.h                     missing
  zgame_actors    game/rules/GameMode.h            missing
  zgame_actors    game/ZarnokGame.h                missing
  zgame_rules     game/ZarnokGame.h                missing
  zgame_net       game/world/Tile.h                missing
  zgame_gui       game/GameBase.h                  missing
  zgame_gui       game/world/Tile.h                missing
  zengine_net     engine/render/Mesh.h             missing
  zengine         game/net/NetObject.h             missing
  zcore           engine/math/Vector3.h            missing
  zmaster         game/net/NetObject.h             missing
  zgame_world     game/net/NetObject.h             found
  zgame_world     engine/render/Mesh.h             found
  zgame_actors    game/world/ZarnokEnvironmentMgr.h found
  zgame_rules     game/actors/ZarnokCharacter.h    found
  zgame_gui       engine/render/Font.h             found
  zgame           game/ZarnokGame.h                found
  zmaster         core/DefaultPorts.h              found
)
list(LENGTH layer_cases n)
math(EXPR last "${n} - 1")
foreach(i RANGE 0 ${last} 3)
  math(EXPR h "${i} + 1")
  math(EXPR e "${i} + 2")
  list(GET layer_cases ${i} layer)
  list(GET layer_cases ${h} header)
  list(GET layer_cases ${e} expect)
  string(REGEX REPLACE "[/.]" "_" name "layer_${layer}_${expect}_${header}")
  add_test(NAME ${name}
           COMMAND ${CMAKE_COMMAND} -DMODE=include -DCXX=${CMAKE_CXX_COMPILER} -DLAYER=${layer}
                   -DHEADER=${header} -DEXPECT=${expect} -DWORK=${CMAKE_BINARY_DIR}/testrun/${name}
                   "-DINCLUDES=$<JOIN:$<TARGET_PROPERTY:${layer},INCLUDE_DIRECTORIES>,|>"
                   -P ${layer_probe})
endforeach()
add_test(NAME layer_no_parent_includes
         COMMAND ${CMAKE_COMMAND} -DMODE=parent -DROOT=${CMAKE_SOURCE_DIR} "-DFOLDERS=core|engine|game|server"
                 -P ${layer_probe})
# Programs built on the engine's network layer, and the baker on the engine's file writers, need
# no window, GL or sound library.
set(net_only_programs $<TARGET_FILE:test_engine_net>)
foreach(program zarnok_netprobe zarnok_baker)
  if(TARGET ${program})
    list(APPEND net_only_programs $<TARGET_FILE:${program}>)
  endif()
endforeach()
if(CMAKE_READELF AND TARGET test_engine_net)
  add_test(NAME layer_network_programs_need_no_window_gl_or_sound
           COMMAND ${CMAKE_COMMAND} -DMODE=needed -DREADELF=${CMAKE_READELF}
                   "-DPROGRAMS=$<JOIN:${net_only_programs},|>" "-DREFUSED=SDL|libGL|libOpenGL|libGLU|openal|alut|vorbisfile"
                   -P ${layer_probe})
endif()
