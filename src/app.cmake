# rr_app: the main window and the state it keeps of the source; chatreviver:
# the program over it with the libimobiledevice back end of the device layer.
add_library(rr_source_state STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SourceState.h ${CMAKE_CURRENT_LIST_DIR}/SourceState.cpp)
target_link_libraries(rr_source_state PUBLIC project_flags rr_util Qt5::Core)

add_library(rr_app STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MainWindow.h ${CMAKE_CURRENT_LIST_DIR}/MainWindow.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MainWindow.ui)
target_link_libraries(rr_app PUBLIC
  project_flags rr_source_state rr_chatpage rr_views rr_pages rr_nodata rr_dialog_pages rr_messagedialog rr_skin
  rr_device rr_connect device_backup rr_analysis recover_engines rr_shared rr_util
  Qt5::Widgets)
# The window's header includes its generated form.
target_include_directories(rr_app PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/rr_app_autogen/include)

add_executable(chatreviver ${CMAKE_CURRENT_LIST_DIR}/main.cpp)
target_link_libraries(chatreviver PRIVATE project_flags rr_app platform_device)
add_dependencies(chatreviver rr_pictures)
install(TARGETS chatreviver RUNTIME DESTINATION bin)
