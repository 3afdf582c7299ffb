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

# suite_add_gtest(NAME name SOURCES ... [LIBS ...] [WORKING_DIRECTORY dir] [LABELS ...] [DESKTOP]
#                 [LOCKS name ...])
# One GoogleTest executable, registered as one CTest test and run under Wine.
# DESKTOP: the tests show windows and depend on focus and activation; such test programs take
# the desktop in turn instead of running beside each other.
# LOCKS: other shared state (a registry key, say) that test programs using it take in turn.
function(suite_add_gtest)
  cmake_parse_arguments(T "DESKTOP" "NAME;WORKING_DIRECTORY" "SOURCES;LIBS;LABELS;LOCKS" ${ARGN})
  add_executable(${T_NAME} ${T_SOURCES})
  target_link_libraries(${T_NAME} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest_main)
  if(NOT T_WORKING_DIRECTORY)
    set(T_WORKING_DIRECTORY ${CMAKE_BINARY_DIR}/bin)
  endif()
  add_test(NAME ${T_NAME} COMMAND ${T_NAME} --gtest_brief=1 WORKING_DIRECTORY ${T_WORKING_DIRECTORY})
  set_tests_properties(${T_NAME} PROPERTIES TIMEOUT 900)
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
