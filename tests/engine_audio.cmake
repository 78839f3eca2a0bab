# The audio tests encode their own Ogg Vorbis fixtures.
if(TARGET test_engine_audio)
  find_package(PkgConfig REQUIRED)
  pkg_check_modules(VORBISENC REQUIRED IMPORTED_TARGET vorbisenc vorbis ogg)
  target_link_libraries(test_engine_audio PRIVATE PkgConfig::VORBISENC)
endif()
