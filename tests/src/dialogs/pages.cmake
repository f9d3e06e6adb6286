# The about box, the tips page, the start-up notice and the advertising dialog.
set(_pages ${CMAKE_SOURCE_DIR}/tests/src/pages/PageTestSupport.h)
rr_add_gtest(test_tips_page SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_tips_page.cpp ${_pages}
  LIBS rr_dialog_pages Qt5::Test)
rr_add_gtest(test_dialog_pages SOURCES ${CMAKE_CURRENT_LIST_DIR}/test_dialog_pages.cpp ${_pages}
  LIBS rr_dialog_pages Qt5::Test)
unset(_pages)
