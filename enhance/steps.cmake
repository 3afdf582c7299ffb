# Sources of the saturation, sharpening, despeckle and fine-tune steps and of
# the per-build engine routines; compiled into each build's core library.
set(ENHANCE_STEP_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/sharpness.cpp
  ${CMAKE_CURRENT_LIST_DIR}/saturation.cpp
  ${CMAKE_CURRENT_LIST_DIR}/despeckle.cpp
  ${CMAKE_CURRENT_LIST_DIR}/finetune.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engines.cpp
  ${CMAKE_CURRENT_LIST_DIR}/engines_rows.cpp
)
set(ENHANCE_STEP_TEST_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_steps_kernels.cpp
  ${CMAKE_CURRENT_LIST_DIR}/tests/test_steps_drivers.cpp
)

# Golden-image runs of each build's module through the host program's library
# (needs the host folder configured).
if(SUITE_BUILD_TESTS AND TARGET fhost_lib)
  foreach(_golden "rgb;BrantRGB" "gs;BrantGS" "cmy;BrantCMY")
    list(GET _golden 0 _tag)
    list(GET _golden 1 _module)
    suite_add_gtest(NAME enhance_golden_${_tag}
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/test_steps_golden.cpp
      LIBS enhance_core_${_tag} fhost_lib
      LOCKS brantel_registry_${_tag})
    target_compile_definitions(enhance_golden_${_tag} PRIVATE ENHANCE_GOLDEN_MODULE="${_module}.8bf")
    add_dependencies(enhance_golden_${_tag} ${_module})
    if(_tag STREQUAL "cmy")
      # Why the CMYK build's numbers are what they are, from the pixels the host hands over.
      target_sources(enhance_golden_cmy PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests/test_cmyk_host.cpp)
    endif()
  endforeach()
endif()

# Micro benchmark of the steps (not a test): enhance_steps_bench_<build> [W H [repeat]].
if(SUITE_BUILD_TESTS)
  foreach(_tag rgb gs cmy)
    add_executable(enhance_steps_bench_${_tag} ${CMAKE_CURRENT_LIST_DIR}/tests/test_steps_bench.cpp)
    target_link_libraries(enhance_steps_bench_${_tag} PRIVATE enhance_core_${_tag})
  endforeach()
endif()
