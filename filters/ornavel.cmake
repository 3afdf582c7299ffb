# Ornavel's symmetry patterns, tile building, feather mask and blend modes. Portable code: built
# into the module, and built again with its tests for the host under the sanitizers (gfx/native
# for CTest, native/ alone; both set ORNAVEL_NATIVE and take only the lists).
set(ORNAVEL_DIR ${CMAKE_CURRENT_LIST_DIR})
set(ORNAVEL_SOURCES
  ${ORNAVEL_DIR}/current.h
  ${ORNAVEL_DIR}/ornavel.cpp ${ORNAVEL_DIR}/ornavel.h
  ${ORNAVEL_DIR}/ornoutline.cpp ${ORNAVEL_DIR}/ornoutline.h
  ${ORNAVEL_DIR}/symmetry.cpp ${ORNAVEL_DIR}/symmetry.h
  ${ORNAVEL_DIR}/symrect.cpp
  ${ORNAVEL_DIR}/sympoly.cpp
  ${ORNAVEL_DIR}/symcopy.cpp
  ${ORNAVEL_DIR}/symhex.cpp
  ${ORNAVEL_DIR}/symseam.cpp
  ${ORNAVEL_DIR}/polyseam.cpp
  ${ORNAVEL_DIR}/feathermask.cpp ${ORNAVEL_DIR}/feathermask.h
  ${ORNAVEL_DIR}/tileengine.cpp ${ORNAVEL_DIR}/tileengine.h
  ${ORNAVEL_DIR}/tileblend.cpp ${ORNAVEL_DIR}/tileblend.h)
set(ORNAVEL_TEST_SOURCES
  ${ORNAVEL_DIR}/tests/ornavel_support.cpp
  ${ORNAVEL_DIR}/tests/ornavel_reference.cpp
  ${ORNAVEL_DIR}/tests/symmetry_tests.cpp
  ${ORNAVEL_DIR}/tests/symtile_tests.cpp
  ${ORNAVEL_DIR}/tests/symhex_tests.cpp
  ${ORNAVEL_DIR}/tests/tileblend_tests.cpp
  ${ORNAVEL_DIR}/tests/symseam_tests.cpp
  ${ORNAVEL_DIR}/tests/feathermask_tests.cpp
  ${ORNAVEL_DIR}/tests/polyseam_tests.cpp
  ${ORNAVEL_DIR}/tests/tileengine_tests.cpp
  ${ORNAVEL_DIR}/tests/ornparams_tests.cpp
  ${ORNAVEL_DIR}/tests/ornoutline_tests.cpp)

if(NOT ORNAVEL_NATIVE)
  # The feather mask's outline is drawn through the graphics engine, which only the module has.
  target_sources(qorva62_filters PRIVATE ${ORNAVEL_SOURCES} ${ORNAVEL_DIR}/featherdraw.cpp)
  if(SUITE_BUILD_TESTS)
    # The tests' helpers and reference, and the recording host, which qorva62_tests shares:
    # compiled once.
    set(_helpers ${ORNAVEL_DIR}/tests/ornavel_support.cpp ${ORNAVEL_DIR}/tests/ornavel_reference.cpp)
    suite_add_test_objects(NAME ornavel_test_support SOURCES ${_helpers}
      LIBS qorva62_filters INCLUDE_DIRS ${ORNAVEL_DIR}/tests)
    suite_add_test_objects(NAME ornavel_current_win SOURCES ${ORNAVEL_DIR}/tests/ornavel_current_win.cpp
      LIBS qorva62_filters INCLUDE_DIRS ${ORNAVEL_DIR}/tests)
    set(_tests ${ORNAVEL_TEST_SOURCES})
    list(REMOVE_ITEM _tests ${_helpers})
    # Over a recording host made the driver's current record.
    suite_add_gtest(NAME ornavel_tests
      SOURCES $<TARGET_OBJECTS:ornavel_test_support> ${_tests} $<TARGET_OBJECTS:ornavel_current_win>
        ${ORNAVEL_DIR}/tests/featherdraw_tests.cpp
      LIBS qorva62_filters)
    target_include_directories(ornavel_tests PRIVATE ${ORNAVEL_DIR}/tests)
    # The same tests built for the host with AddressSanitizer and UBSan (the suite's native
    # sanitizer tree, gfx/native).
    include(${ORNAVEL_DIR}/../gfx/native/tests.cmake)
    suite_add_native_sanitizer_test(ornavel_native_sanitizers ornavel)
    # Throughput of the blend routines and of the tile build (a benchmark, not a test).
    add_executable(ornavel_bench ${ORNAVEL_DIR}/tests/ornavel_bench.cpp)
    target_link_libraries(ornavel_bench PRIVATE qorva62_filters)
  endif()
endif()
