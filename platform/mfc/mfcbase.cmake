# The MFC stand-in's classes that need no window, as small libraries of their own: the pointer
# list (portable: no Windows header), and on Windows the run-time class records, files with their
# exceptions and critical sections.  Included by platform/mfc and by what uses only these (the
# tile stores), so that each library is defined once whichever folders a build configures.
get_filename_component(_mfc_dir ${CMAKE_CURRENT_LIST_DIR} ABSOLUTE)
get_filename_component(_mfc_root ${_mfc_dir}/../.. ABSOLUTE)
if(NOT TARGET platform_mfc_lists)
  add_library(platform_mfc_lists STATIC ${_mfc_dir}/mfcplist.cpp)
  target_include_directories(platform_mfc_lists PUBLIC ${_mfc_root})
endif()
if(WIN32 AND NOT TARGET platform_mfc_base)
  add_library(platform_mfc_base STATIC ${_mfc_dir}/mfcobj.cpp ${_mfc_dir}/mfcfile.cpp ${_mfc_dir}/mfcsync.cpp)
  target_include_directories(platform_mfc_base PUBLIC ${_mfc_root})
  target_link_libraries(platform_mfc_base PUBLIC platform_mfc_lists)
endif()
