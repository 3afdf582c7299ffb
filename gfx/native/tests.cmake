# The native sanitizer tree (gfx/native) in the cross build's CTest. native_sanitizers_build
# configures and builds it once. A build ends by itself, so its timeout only bounds a run on a
# machine too busy to bear it: a cold build takes 5 minutes on two idle cores, and on two cores
# shared with eight busy Wine processes (each of whose helpers the kernel schedules as a session of
# its own, so that the whole test run got a thirtieth of the cores) half of it took an hour; each
# subsystem's test then runs only its own label's test programs there, under a timeout that
# allows for the same machine (each program's own timeout is run.sh's; there the graphics label's
# four tile cache shards took 11 to 17 minutes each).
#   suite_add_native_sanitizer_test(NAME LABEL)
include_guard(GLOBAL)
include(${CMAKE_CURRENT_LIST_DIR}/jobs.cmake)

function(suite_add_native_sanitizer_test name label)
  set(run ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/run.sh)
  set(out ${CMAKE_BINARY_DIR}/sanitizers-native)
  get_property(added GLOBAL PROPERTY SUITE_NATIVE_SANITIZERS_BUILD)
  if(NOT added)
    set_property(GLOBAL PROPERTY SUITE_NATIVE_SANITIZERS_BUILD ON)
    add_test(NAME native_sanitizers_build COMMAND ${run} build ${out})
    set_tests_properties(native_sanitizers_build PROPERTIES
      TIMEOUT 14400 COST 10000 PROCESSORS ${SUITE_NATIVE_JOBS}
      ENVIRONMENT "GFX_NATIVE_JOBS=${SUITE_NATIVE_JOBS}"
      LABELS native FIXTURES_SETUP native_sanitizers)
  endif()
  add_test(NAME ${name} COMMAND ${run} test ${out} ${label})
  set_tests_properties(${name} PROPERTIES
    TIMEOUT 5400 PROCESSORS ${SUITE_NATIVE_JOBS}
    ENVIRONMENT "GFX_NATIVE_JOBS=${SUITE_NATIVE_JOBS}"
    LABELS native FIXTURES_REQUIRED native_sanitizers)
endfunction()
