# Helpers shared by every subsystem's CMakeLists.txt.

set(SUITE_TOOLS_DIR ${CMAKE_CURRENT_LIST_DIR}/../tools)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

# GoogleTest from Debian's sources, cross-built with the suite (without our warning flags).
macro(suite_add_googletest)
  set(SUITE_GTEST_SRC /usr/src/googletest CACHE PATH "GoogleTest sources")
  set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
  add_subdirectory(${SUITE_GTEST_SRC} ${CMAKE_BINARY_DIR}/_googletest EXCLUDE_FROM_ALL)
endmacro()

# The tests' own code (never a product source: the products' bytes are what the goldens check)
# is compiled for a quick build: SUITE_TEST_CODE_OPTIONS after the build type's flags (so -Og
# instead of -O3; -ffp-contract=off and the rest stay), and one precompiled header of GoogleTest,
# <windows.h> and common standard headers for every test target with the same options (see
# suite_test_precompiled_headers). A product source a test needs is linked from a library, or
# compiled into an object library of its own, at the product's flags.
set(SUITE_TEST_CODE_OPTIONS "-Og" CACHE STRING "Options for the tests' own code (after the build type's)")
option(SUITE_TEST_PCH "Precompiled header for the tests' own code" OFF)
set(SUITE_TEST_PCH_HEADERS
  <gtest/gtest.h> <windows.h>
  <algorithm> <cmath> <cstdint> <cstdio> <cstdlib> <cstring> <functional> <memory> <string> <vector>)

# Marks a target as test code: the test options now, the precompiled header at the end.
# Options a target adds later (gfx_kernels_tests' -O2, say) still win.
function(suite_test_code target)
  target_compile_options(${target} PRIVATE ${SUITE_TEST_CODE_OPTIONS})
  set_property(GLOBAL APPEND PROPERTY SUITE_TEST_CODE_TARGETS ${target})
endfunction()

include(${CMAKE_CURRENT_LIST_DIR}/TestObjects.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/DelayLoad.cmake)

# Gives every test target its precompiled header (call once, after every folder): the targets
# are grouped by their compile options, since GCC needs the header built with the options it is
# used with; one header per group is built, and the group's targets reuse it.
function(suite_test_precompiled_headers)
  if(NOT SUITE_TEST_PCH)
    return()
  endif()
  get_property(targets GLOBAL PROPERTY SUITE_TEST_CODE_TARGETS)
  set(keys "")
  foreach(t IN LISTS targets)
    get_target_property(opts ${t} COMPILE_OPTIONS)
    string(REPLACE ";" "|" key "${opts}")
    list(FIND keys "${key}" idx)
    if(idx EQUAL -1)
      list(LENGTH keys idx)
      list(APPEND keys "${key}")
      set(provider suite_test_pch_${idx})
      add_library(${provider} OBJECT ${SUITE_TOOLS_DIR}/../cmake/test_pch.cpp)
      set_target_properties(${provider} PROPERTIES COMPILE_OPTIONS "${opts}")
      target_link_libraries(${provider} PRIVATE GTest::gtest)
      target_precompile_headers(${provider} PRIVATE ${SUITE_TEST_PCH_HEADERS})
    endif()
    target_precompile_headers(${t} REUSE_FROM suite_test_pch_${idx})
  endforeach()
endfunction()

# suite_add_gtest(NAME name SOURCES ... [LIBS ...] [WORKING_DIRECTORY dir] [LABELS ...] [DESKTOP]
#                 [LOCKS name ...])
# One GoogleTest executable, registered as one CTest test and run under Wine.
# DESKTOP: the tests show windows and depend on focus and activation; such test programs take
# the desktop in turn instead of running beside each other.
# LOCKS: other shared state (a registry key, say) that test programs using it take in turn.
function(suite_add_gtest)
  cmake_parse_arguments(T "DESKTOP" "NAME;WORKING_DIRECTORY" "SOURCES;LIBS;LABELS;LOCKS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} suite_test_main)
  suite_test_code(${T_NAME})
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1 WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  # A hang guard: the longest programs take 2 to 4 minutes on an idle machine and can take ten times
  # that on two cores shared with other busy work (there, beside another test program, one got a
  # hundredth of a core).
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 2400)
  if(T_LABELS)
    set_tests_properties(${T_NAME} PROPERTIES LABELS "${T_LABELS}")
  endif()
  if(T_DESKTOP)
    list(APPEND T_LOCKS desktop)
  endif()
  if(T_LOCKS)
    set_tests_properties(${T_NAME} PROPERTIES RESOURCE_LOCK "${T_LOCKS}")
  endif()
endfunction()

# suite_resource(<out-var> <file.resdef> [DEFINES K=V ...] [DEPENDS files ...])
# Turns a readable resource description into a binary .res file (see tools/resgen.py).
# DEPENDS: the files the description reads (pictures, files), so that changing one rebuilds it.
function(suite_resource out_var resdef)
  cmake_parse_arguments(R "" "" "DEFINES;DEPENDS" ${ARGN})
  get_filename_component(_abs ${resdef} ABSOLUTE)
  get_filename_component(_name ${resdef} NAME_WE)
  set(_suffix "")
  foreach(d IN LISTS R_DEFINES)
    string(MAKE_C_IDENTIFIER "${d}" _id)
    string(APPEND _suffix "_${_id}")
  endforeach()
  set(_out ${CMAKE_CURRENT_BINARY_DIR}/${_name}${_suffix}.res)
  set(_deps "")
  foreach(f IN LISTS R_DEPENDS)
    get_filename_component(_f ${f} ABSOLUTE)
    list(APPEND _deps ${_f})
  endforeach()
  set(_defs "")
  foreach(d IN LISTS R_DEFINES)
    list(APPEND _defs -D ${d})
  endforeach()
  if(CMAKE_SIZEOF_VOID_P EQUAL 8)
    list(APPEND _defs -D WIN64=1)
  endif()
  add_custom_command(OUTPUT ${_out}
    COMMAND ${Python3_EXECUTABLE} ${SUITE_TOOLS_DIR}/resgen.py ${_defs} -o ${_out} ${_abs}
    DEPENDS ${_abs} ${SUITE_TOOLS_DIR}/resgen.py ${_deps}
    COMMENT "Resource ${_name}${_suffix}.res"
    VERBATIM)
  set(${out_var} ${_out} PARENT_SCOPE)
endfunction()

# Links binary .res files into a target (windres turns them into objects).
function(suite_target_res target)
  foreach(res IN LISTS ARGN)
    get_filename_component(_n ${res} NAME)
    set(_obj ${CMAKE_CURRENT_BINARY_DIR}/${target}_${_n}.o)
    add_custom_command(OUTPUT ${_obj}
      COMMAND ${CMAKE_RC_COMPILER} -J res -O coff -i ${res} -o ${_obj}
      DEPENDS ${res}
      VERBATIM)
    target_sources(${target} PRIVATE ${_obj})
    set_source_files_properties(${_obj} PROPERTIES EXTERNAL_OBJECT TRUE GENERATED TRUE)
  endforeach()
endfunction()

# suite_add_plugin(NAME target SOURCES ... [DEF file.def] [RES files(.res|.rc)...] [LIBS ...]
#                  [OUTPUT_NAME name] [SUFFIX .8bf])
# A stand-alone module (DLL) with the given suffix, no "lib" prefix, output in <build>/bin.
function(suite_add_plugin)
  cmake_parse_arguments(P "" "NAME;DEF;OUTPUT_NAME;SUFFIX" "SOURCES;RES;LIBS" ${ARGN})
  if(NOT P_SUFFIX)
    set(P_SUFFIX .8bf)
  endif()
  if(NOT P_OUTPUT_NAME)
    set(P_OUTPUT_NAME ${P_NAME})
  endif()
  set(_rc "")
  set(_res "")
  foreach(r IN LISTS P_RES)
    if(r MATCHES "\\.res$")
      list(APPEND _res ${r})
    else()
      list(APPEND _rc ${r})
    endif()
  endforeach()
  add_library(${P_NAME} SHARED ${P_SOURCES} ${_rc})
  # The run-time's thread functions that give back what they took when the module is unloaded
  # (platform/threads), in place of the MinGW-w64 thread library.
  target_sources(${P_NAME} PRIVATE $<TARGET_OBJECTS:module_threads>)
  target_link_libraries(${P_NAME} PRIVATE module_life)
  if(P_DEF)
    get_filename_component(_def ${P_DEF} ABSOLUTE)
    target_sources(${P_NAME} PRIVATE ${_def})
  endif()
  suite_target_res(${P_NAME} ${_res})
  target_link_libraries(${P_NAME} PRIVATE ${P_LIBS})
  set_target_properties(${P_NAME} PROPERTIES PREFIX "" SUFFIX ${P_SUFFIX} OUTPUT_NAME ${P_OUTPUT_NAME}
    RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin LIBRARY_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  # Every module's named resources in the order the loader searches them (see rsrc_order.py).
  suite_order_resources(${P_NAME})
endfunction()

# Orders the named entries of a built module's resource directories as the system's lookup
# searches them (upper-cased names), after windres has ordered them its own way.
function(suite_order_resources target)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${Python3_EXECUTABLE} ${SUITE_TOOLS_DIR}/rsrc_order.py $<TARGET_FILE:${target}>
    VERBATIM)
endfunction()
