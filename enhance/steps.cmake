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
