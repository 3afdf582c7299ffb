# Parallelism of the native builds that the cross build's CTest runs (the sanitizer tree here and
# the fuzz tree, tools/fuzz): compiles at once in each, and the CTest slots (PROCESSORS) its build
# test holds meanwhile, so that ctest -j N does not load more than N jobs. Half the cores, 2 to 4.
# The cores are those this process may run on (nproc, as test.sh counts them), not all the
# machine has: under taskset or in a container limited to two, two.
include_guard(GLOBAL)
if(NOT DEFINED SUITE_NATIVE_JOBS)
  execute_process(COMMAND nproc OUTPUT_VARIABLE _cores OUTPUT_STRIP_TRAILING_WHITESPACE
                  RESULT_VARIABLE _nproc_result ERROR_QUIET)
  if(NOT _nproc_result EQUAL 0 OR NOT _cores MATCHES "^[0-9]+$")
    cmake_host_system_information(RESULT _cores QUERY NUMBER_OF_LOGICAL_CORES)
  endif()
  math(EXPR _jobs "${_cores} / 2")
  if(_jobs LESS 2)
    set(_jobs 2)
  elseif(_jobs GREATER 4)
    set(_jobs 4)
  endif()
  set(SUITE_NATIVE_JOBS ${_jobs} CACHE STRING "Compiles at once in each native build of the tests")
endif()
