# The connect page and its picture progress bar.
add_library(rr_pages STATIC
  ${CMAKE_CURRENT_LIST_DIR}/ProcessBar.h ${CMAKE_CURRENT_LIST_DIR}/ProcessBar.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkiOSWidget.h ${CMAKE_CURRENT_LIST_DIR}/LinkiOSWidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/LinkiOSWidget.ui)
target_link_libraries(rr_pages PUBLIC project_flags rr_shared Qt5::Widgets)
# Headers of the widgets include their generated forms.
target_include_directories(rr_pages PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/rr_pages_autogen/include)

# The local help page lies in the resource folder beside the pictures; the
# folder's name is the one the Help menu opens (RR_HELP_PAGE).
configure_file(${CMAKE_SOURCE_DIR}/resources/help/index.html
  "${RR_RESOURCE_DIR}/Free Chatreviver(Linux)-Pel/index.html" COPYONLY)
