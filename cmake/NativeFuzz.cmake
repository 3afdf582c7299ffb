# The native fuzz targets as CTest tests of the cross build: native_fuzz_build builds every target
# once into one tree (tools/fuzz), then each target runs for a few seconds on its corpus
# (SUITE_FUZZ_SECONDS, default 5), beside the other tests. A target that no longer builds, or that
# crashes, hangs or trips a sanitizer, fails its test. A build ends by itself: its timeout only
# bounds a run on a machine too busy to bear it (as the sanitizer tree's, gfx/native/tests.cmake).
# It starts early (COST) and holds as many CTest slots as it compiles at once (gfx/native/jobs.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/../tools/fuzz/targets.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/../gfx/native/jobs.cmake)
set(_fuzz_run ${CMAKE_CURRENT_LIST_DIR}/../tools/fuzz/run.sh)
set(_fuzz_out ${CMAKE_BINARY_DIR}/fuzz-native)
add_test(NAME native_fuzz_build COMMAND ${_fuzz_run} build ${_fuzz_out})
set_tests_properties(native_fuzz_build PROPERTIES TIMEOUT 14400 COST 5000
  PROCESSORS ${SUITE_NATIVE_JOBS} ENVIRONMENT "SUITE_FUZZ_JOBS=${SUITE_NATIVE_JOBS}"
  LABELS "native;fuzz" FIXTURES_SETUP native_fuzz)
foreach(_entry IN LISTS SUITE_FUZZ_TARGETS)
  string(REPLACE "|" ";" _fields "${_entry}")
  list(GET _fields 0 _name)
  list(GET _fields 1 _dir)
  list(GET _fields 2 _corpus)
  list(GET _fields 3 _options)
  if(NOT _corpus STREQUAL "-")
    set(_corpus "${_dir}/${_corpus}")
  endif()
  string(REPLACE "," ";" _options "${_options}")
  add_test(NAME ${_name} COMMAND ${_fuzz_run} run ${_fuzz_out} ${_name} ${_corpus} ${_options})
  set_tests_properties(${_name} PROPERTIES TIMEOUT 300 LABELS "native;fuzz" FIXTURES_REQUIRED native_fuzz)
endforeach()
