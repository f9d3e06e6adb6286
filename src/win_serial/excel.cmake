# The Excel writer, over the workbook layer.
target_sources(rr_win_serial PRIVATE
  ${CMAKE_CURRENT_LIST_DIR}/ExcelSerialImpl.h
  ${CMAKE_CURRENT_LIST_DIR}/ExcelSerialImpl.cpp)
target_link_libraries(rr_win_serial PUBLIC libexcel)
