# The AVL tree as a small library of its own: the controls library links it, and so do the tile
# stores of the graphics engine, which must not link the whole controls library.  Included by
# both, so that it is defined once whichever folders a build configures.
get_filename_component(_avl_dir ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)
if(NOT TARGET controls_avltree)
  add_library(controls_avltree STATIC ${_avl_dir}/avltree.cpp ${_avl_dir}/avltree.h)
  get_filename_component(_avl_root ${_avl_dir}/.. ABSOLUTE)
  target_include_directories(controls_avltree PUBLIC ${_avl_root})
  target_link_libraries(controls_avltree PUBLIC qheap)
endif()
