# rr_chatpage: the chat page, the chat table beside the message pane.
add_library(rr_chatpage STATIC
  ${CMAKE_CURRENT_LIST_DIR}/QWhatsappPagedView.h
  ${CMAKE_CURRENT_LIST_DIR}/QWhatsappPagedView.cpp)
target_link_libraries(rr_chatpage PUBLIC
  project_flags rr_views rr_flow recover_engines Qt5::Widgets)
