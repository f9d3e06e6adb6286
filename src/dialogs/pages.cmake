# The about box, the tips page with its rows, the start-up notice and the
# advertising dialog.
set(_d ${CMAKE_CURRENT_LIST_DIR})
add_library(rr_dialog_pages STATIC
  ${_d}/DialogSkin.h ${_d}/DialogSkin.cpp
  ${_d}/AboutDialog.h ${_d}/AboutDialog.cpp ${_d}/AboutDialog.ui
  ${_d}/TipsQuestionWidget.h ${_d}/TipsQuestionWidget.cpp ${_d}/TipsQuestionWidget.ui
  ${_d}/TipsAnswerWidget.h ${_d}/TipsAnswerWidget.cpp ${_d}/TipsAnswerWidget.ui
  ${_d}/TipsWidget.h ${_d}/TipsWidget.cpp ${_d}/TipsWidget.ui
  ${_d}/WidgetforTip.h ${_d}/WidgetforTip.cpp ${_d}/WidgetforTip.ui
  ${_d}/UpdateDlg.h ${_d}/UpdateDlg.cpp ${_d}/UpdateDlg.ui
  ${_d}/UpgradeWidegt.h ${_d}/UpgradeWidegt.cpp ${_d}/UpgradeWidegt.ui)
target_link_libraries(rr_dialog_pages PUBLIC project_flags rr_shared rr_skin Qt5::Widgets)
# Headers of the widgets include their generated forms.
target_include_directories(rr_dialog_pages PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/rr_dialog_pages_autogen/include)
unset(_d)
