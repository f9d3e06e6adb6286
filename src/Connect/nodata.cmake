# The no-data page, a widget target of its own beside the device units.
add_library(rr_nodata STATIC
  ${CMAKE_CURRENT_LIST_DIR}/NoneDataWidget.h ${CMAKE_CURRENT_LIST_DIR}/NoneDataWidget.cpp
  ${CMAKE_CURRENT_LIST_DIR}/NoneDataWidget.ui)
target_link_libraries(rr_nodata PUBLIC project_flags rr_shared rr_skin Qt5::Widgets)
# Headers of the widgets include their generated forms.
target_include_directories(rr_nodata PUBLIC ${CMAKE_CURRENT_BINARY_DIR}/rr_nodata_autogen/include)
