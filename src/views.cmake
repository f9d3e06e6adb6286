# rr_views: the result table models, the result page base, the list page, the
# contacts page with its contact card, and the export with its media copy.
add_library(rr_views STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ViewsLog.h
  ${CMAKE_CURRENT_LIST_DIR}/QBaseRecoverModel.h
  ${CMAKE_CURRENT_LIST_DIR}/QBaseRecoverModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QWhatsappModel.h
  ${CMAKE_CURRENT_LIST_DIR}/QWhatsappModel.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QContactModel.h
  ${CMAKE_CURRENT_LIST_DIR}/QContactModel.cpp)
target_link_libraries(rr_views PUBLIC
  project_flags recover_engines recover_core rr_shared rr_util rr_picture rr_sha1
  Qt5::Core Qt5::Gui Qt5::Widgets)
target_sources(rr_views PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/RecoveryExport.h
  ${CMAKE_CURRENT_LIST_DIR}/RecoveryExport.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QBasePagedView.h
  ${CMAKE_CURRENT_LIST_DIR}/QBasePagedView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QListPagedView.h
  ${CMAKE_CURRENT_LIST_DIR}/QListPagedView.cpp
  ${CMAKE_CURRENT_LIST_DIR}/pagedList.ui)
target_link_libraries(rr_views PUBLIC rr_skin rr_messagedialog)
# The list page's header includes its generated form; pages built on it
# elsewhere see it too.
target_include_directories(rr_views PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/rr_views_autogen/include)
target_sources(rr_views PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ContactInfoWidget.h
  ${CMAKE_CURRENT_LIST_DIR}/ContactInfoWidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/ContactInfoWidget.ui
  ${CMAKE_CURRENT_LIST_DIR}/QContactPagedView.h
  ${CMAKE_CURRENT_LIST_DIR}/QContactPagedView.cpp)
