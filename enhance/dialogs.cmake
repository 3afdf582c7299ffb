# The dialogs of the enhancement filter: window-object framework, slider and tabs, the dialog
# chain with Quick Enhance, Preferences and Fine Tune, the Report dialog, the about box and the previews.
# Included at the end of enhance/CMakeLists.txt, after the three builds' targets exist.

set(ENHANCE_DIALOG_SOURCES
  ${CMAKE_CURRENT_LIST_DIR}/window_objects.h ${CMAKE_CURRENT_LIST_DIR}/window_objects.cpp
  ${CMAKE_CURRENT_LIST_DIR}/slider_tabs.h ${CMAKE_CURRENT_LIST_DIR}/slider_tabs.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_chain.h ${CMAKE_CURRENT_LIST_DIR}/dialog_chain.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preview.h ${CMAKE_CURRENT_LIST_DIR}/preview.cpp
  ${CMAKE_CURRENT_LIST_DIR}/preferences_dialog.h ${CMAKE_CURRENT_LIST_DIR}/preferences_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/fine_tune_dialog.h ${CMAKE_CURRENT_LIST_DIR}/fine_tune_dialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/dialog_ids.h
)

# The art the templates name, drawn at build time.
set(ENHANCE_ART_DIR ${CMAKE_CURRENT_BINARY_DIR}/art)
set(ENHANCE_ART
  ${ENHANCE_ART_DIR}/banner.bmp ${ENHANCE_ART_DIR}/banner_mask.bmp
  ${ENHANCE_ART_DIR}/picture.bmp ${ENHANCE_ART_DIR}/logo.bmp ${ENHANCE_ART_DIR}/m2gt.bin)
add_custom_command(OUTPUT ${ENHANCE_ART}
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/make_art.py ${ENHANCE_ART_DIR}
  DEPENDS ${CMAKE_CURRENT_LIST_DIR}/make_art.py
  COMMENT "Enhancement dialog art"
  VERBATIM)
add_custom_target(enhance_art DEPENDS ${ENHANCE_ART})
set(ENHANCE_DIALOG_RC ${CMAKE_CURRENT_LIST_DIR}/enhance_dialogs.rc)
set_source_files_properties(${ENHANCE_DIALOG_RC} PROPERTIES OBJECT_DEPENDS "${ENHANCE_ART};${CMAKE_CURRENT_LIST_DIR}/dialog_ids.h")

# Adds the dialog resources to a target of one build.
function(enhance_add_dialog_resources target)
  target_sources(${target} PRIVATE ${ENHANCE_DIALOG_RC})
  target_include_directories(${target} PRIVATE ${ENHANCE_ART_DIR})
  add_dependencies(${target} enhance_art)
endfunction()

foreach(_build "rgb;BrantRGB" "gs;BrantGS" "cmy;BrantCMY")
  list(GET _build 0 _tag)
  list(GET _build 1 _module)
  target_sources(enhance_core_${_tag} PRIVATE ${ENHANCE_DIALOG_SOURCES})
  enhance_add_dialog_resources(${_module})
  if(SUITE_BUILD_TESTS)
    suite_add_gtest(NAME enhance_dialogs_${_tag}
      SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_support.h
              ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_support.cpp
              ${CMAKE_CURRENT_LIST_DIR}/tests/test_window_objects.cpp
              ${CMAKE_CURRENT_LIST_DIR}/tests/test_dialogs.cpp
              ${CMAKE_CURRENT_LIST_DIR}/tests/test_preferences.cpp
              ${CMAKE_CURRENT_LIST_DIR}/tests/test_fine_tune.cpp
              ${CMAKE_CURRENT_LIST_DIR}/tests/enhance_test_host.h
              ${CMAKE_CURRENT_LIST_DIR}/tests/enhance_test_host.cpp
      LIBS enhance_core_${_tag}
      DESKTOP LOCKS brantel_registry_${_tag})
    target_include_directories(enhance_dialogs_${_tag} PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests)
    enhance_add_dialog_resources(enhance_dialogs_${_tag})
  endif()
endforeach()

# The two window procedures are exported by their plain names; on i686 they are stdcall
# (myDialogProc@16, myControlProc@16) and the linker maps the plain names onto them.
if(CMAKE_SIZEOF_VOID_P EQUAL 4)
  foreach(_module BrantRGB BrantGS BrantCMY)
    target_link_options(${_module} PRIVATE -Wl,--enable-stdcall-fixup)
  endforeach()
endif()

# The built modules' dialogs as the host program meets them.
if(SUITE_BUILD_TESTS AND TARGET fhost_lib)
  suite_add_gtest(NAME enhance_module_dialogs
    SOURCES ${CMAKE_CURRENT_LIST_DIR}/tests/test_module_dialogs.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/test_cmyk_readouts.cpp
            ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_support.h
            ${CMAKE_CURRENT_LIST_DIR}/tests/dialog_test_support.cpp
            ${CMAKE_SOURCE_DIR}/host/tests/test_support.cpp
    LIBS fhost_lib enhance_core_rgb
    DESKTOP LOCKS brantel_registry_rgb brantel_registry_gs brantel_registry_cmy)
  target_include_directories(enhance_module_dialogs PRIVATE ${CMAKE_CURRENT_LIST_DIR}/tests ${CMAKE_SOURCE_DIR}/host/tests)
  add_dependencies(enhance_module_dialogs BrantRGB BrantGS BrantCMY)
endif()
