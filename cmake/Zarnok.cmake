# The program is built as layers, one static library each (docs/architecture.md). A layer's
# headers are reached through a view: a folder in the build tree holding symbolic links to just
# that layer's source folders or files, used as the library's include directory. A file sees
# the views of its own layer and of the layers its library links, so `#include "game/ZarnokGame.h"`
# keeps its spelling everywhere and fails to compile where the app is out of reach.

# Links one folder or file of the source tree (relative path) into a view.
function(zarnok_view_link view path)
  get_filename_component(parent ${view}/${path} DIRECTORY)
  file(MAKE_DIRECTORY ${parent})
  file(CREATE_LINK ${CMAKE_SOURCE_DIR}/${path} ${view}/${path} SYMBOLIC)
endfunction()

# zarnok_layer(<library> [FOLDERS <folder>...] [FILES <glob>...] [EXCLUDE <regex>])
# FOLDERS (relative to the source tree) are taken with everything below them; FILES are globs of
# single files (the app's files at the top of game/, beside the layers' folders). Every .cpp
# among them but those matching EXCLUDE is compiled, so adding a file needs no edit here. The
# view is made anew on every configure, so a header that moved leaves nothing behind.
function(zarnok_layer name)
  cmake_parse_arguments(L "" "EXCLUDE" "FOLDERS;FILES" ${ARGN})
  set(view ${CMAKE_BINARY_DIR}/layers/${name})
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  set(srcs)
  foreach(folder ${L_FOLDERS})
    file(GLOB_RECURSE found CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/${folder}/*.cpp)
    list(APPEND srcs ${found})
    zarnok_view_link(${view} ${folder})
  endforeach()
  foreach(pattern ${L_FILES})
    file(GLOB found CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR} ${CMAKE_SOURCE_DIR}/${pattern})
    foreach(f ${found})
      if(f MATCHES "\\.cpp$")
        list(APPEND srcs ${CMAKE_SOURCE_DIR}/${f})
      else()
        zarnok_view_link(${view} ${f})
      endif()
    endforeach()
  endforeach()
  if(L_EXCLUDE)
    list(FILTER srcs EXCLUDE REGEX "${L_EXCLUDE}")
  endif()
  if(NOT srcs)
    set(srcs ${view}/empty.cpp)
    file(WRITE ${srcs} "")
  endif()
  add_library(${name} STATIC ${srcs})
  target_include_directories(${name} PUBLIC ${view})
endfunction()

# What the programs and tests around the layers include of their own folders (tests/support,
# fuzz/, bench/, tools/): a view of those, with none of the layers in it.
function(zarnok_devtree_view)
  if(TARGET zarnok_devtree)
    return()
  endif()
  set(view ${CMAKE_BINARY_DIR}/layers/devtree)
  file(REMOVE_RECURSE ${view})
  file(MAKE_DIRECTORY ${view})
  foreach(folder tests fuzz bench tools)
    if(EXISTS ${CMAKE_SOURCE_DIR}/${folder})
      zarnok_view_link(${view} ${folder})
    endif()
  endforeach()
  add_library(zarnok_devtree INTERFACE)
  target_include_directories(zarnok_devtree INTERFACE ${view})
endfunction()
