# rr_messagedialog: the skinned message box shared by the pages and the
# main window.
add_library(rr_messagedialog STATIC
  ${CMAKE_CURRENT_LIST_DIR}/MessageDialog.h
  ${CMAKE_CURRENT_LIST_DIR}/MessageDialog.cpp
  ${CMAKE_CURRENT_LIST_DIR}/MessageDialog.ui)
target_link_libraries(rr_messagedialog PUBLIC project_flags rr_skin rr_shared Qt5::Widgets)
# Users of the header see the generated form class.
target_include_directories(rr_messagedialog PUBLIC
  ${CMAKE_CURRENT_BINARY_DIR}/rr_messagedialog_autogen/include)
