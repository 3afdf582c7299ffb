# Shared by the cross build (cmake/Suite.cmake) and the native sanitizer tree (gfx/native), each
# of which says with suite_test_code(target) what becomes of test code.

# suite_add_test_objects(NAME name SOURCES ... [LIBS ...] [INCLUDE_DIRS ...])
# Helpers (fixtures, doubles, test hosts) that several test programs share, compiled once as an
# object library: each program that links it gets all its objects, as if it listed the sources.
# LIBS and INCLUDE_DIRS are what the sources compile against; the programs get them too.
function(suite_add_test_objects)
  cmake_parse_arguments(O "" "NAME" "SOURCES;LIBS;INCLUDE_DIRS" ${ARGN})
  add_library(${O_NAME} OBJECT ${O_SOURCES})
  target_link_libraries(${O_NAME} PUBLIC ${O_LIBS} GTest::gtest)
  if(O_INCLUDE_DIRS)
    target_include_directories(${O_NAME} PUBLIC ${O_INCLUDE_DIRS})
  endif()
  suite_test_code(${O_NAME})
endfunction()
