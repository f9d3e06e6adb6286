# Deleted-record analysis: the process-wide owner of one backup's carved records.
add_library(rr_analysis STATIC
  ${CMAKE_CURRENT_LIST_DIR}/SingleAnalysis.h
  ${CMAKE_CURRENT_LIST_DIR}/SingleAnalysis.cpp)
target_link_libraries(rr_analysis PUBLIC project_flags deepsift rr_util rr_shared Qt5::Core Qt5::Gui)
