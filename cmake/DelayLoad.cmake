# Delay-loaded system libraries (64-bit builds): a module linked with suite_delay_load loads the
# named DLLs when it first calls one of their functions, not when it is loaded. Under Wine each
# library of the window system or the common dialogs costs a process tens of milliseconds to load
# and start; a run without a window (a filter run by a script, say) need not pay for them.
#
#   suite_delay_load(<target> <dll>...)    e.g. suite_delay_load(QORVA62 comdlg32 winmm)
#
# The target's -l<dll> then finds a delay-load import library made from the ordinary one (each in
# a folder of its own, so that no other library of the target changes). On 32-bit builds the
# modules keep their ordinary imports.
set(SUITE_DELAY_DIR ${CMAKE_BINARY_DIR}/delayload)

function(suite_delay_load target)
  if(NOT CMAKE_SIZEOF_VOID_P EQUAL 8)
    return()
  endif()
  find_program(SUITE_NM NAMES ${SUITE_TRIPLE}-nm REQUIRED)
  find_program(SUITE_DLLTOOL NAMES ${SUITE_TRIPLE}-dlltool REQUIRED)
  foreach(lib IN LISTS ARGN)
    set(_dir ${SUITE_DELAY_DIR}/${lib})
    if(NOT TARGET suite_delayload_${lib})
      find_library(SUITE_IMPLIB_${lib} NAMES lib${lib}.a REQUIRED)
      add_custom_command(OUTPUT ${_dir}/lib${lib}.a
        COMMAND ${CMAKE_COMMAND} -E make_directory ${_dir}
        COMMAND ${CMAKE_COMMAND} -DNM=${SUITE_NM} -DDLLTOOL=${SUITE_DLLTOOL} -DIMPLIB=${SUITE_IMPLIB_${lib}}
                -DDLL=${lib}.dll -DOUT=${_dir}/lib${lib}.a -P ${CMAKE_SOURCE_DIR}/cmake/delayload_lib.cmake
        DEPENDS ${CMAKE_SOURCE_DIR}/cmake/delayload_lib.cmake ${SUITE_IMPLIB_${lib}}
        VERBATIM)
      add_custom_target(suite_delayload_${lib} DEPENDS ${_dir}/lib${lib}.a)
    endif()
    add_dependencies(${target} suite_delayload_${lib})
    target_link_directories(${target} BEFORE PRIVATE ${_dir})
  endforeach()
  target_link_libraries(${target} PRIVATE delayimp)
endfunction()
