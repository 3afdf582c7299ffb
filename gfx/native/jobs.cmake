# Parallelism of the native builds that the cross build's CTest runs (the sanitizer tree here and
# the fuzz tree, tools/fuzz): compiles at once in each, and the CTest slots (PROCESSORS) its build
# test holds meanwhile, so that ctest -j N does not load more than N jobs. Half the cores, 2 to 4.
include_guard(GLOBAL)
if(NOT DEFINED SUITE_NATIVE_JOBS)
  cmake_host_system_information(RESULT _cores QUERY NUMBER_OF_LOGICAL_CORES)
  math(EXPR _jobs "${_cores} / 2")
  if(_jobs LESS 2)
    set(_jobs 2)
  elseif(_jobs GREATER 4)
    set(_jobs 4)
  endif()
  set(SUITE_NATIVE_JOBS ${_jobs} CACHE STRING "Compiles at once in each native build of the tests")
endif()
