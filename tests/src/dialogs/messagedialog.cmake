rr_add_gtest(test_message_dialog SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_message_dialog.cpp
  LIBS rr_messagedialog Qt5::Test)
