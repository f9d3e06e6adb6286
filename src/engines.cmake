# recover_engines: the WhatsApp and contacts engines over the engine core,
# the deleted-record analysis, the dialling codes and the writer interface,
# with the read-only opening of a backup's databases they share.
if(TARGET recover_core AND TARGET rr_analysis AND TARGET rr_country AND TARGET rr_win_serial)
  add_library(recover_engines STATIC
    ${CMAKE_CURRENT_LIST_DIR}/WhatsappRecover.h
    ${CMAKE_CURRENT_LIST_DIR}/WhatsappRecover.cpp
    ${CMAKE_CURRENT_LIST_DIR}/CarvedTextIndex.h
    ${CMAKE_CURRENT_LIST_DIR}/CarvedTextIndex.cpp
    ${CMAKE_CURRENT_LIST_DIR}/ContactRecover.h
    ${CMAKE_CURRENT_LIST_DIR}/ContactRecover.cpp)
  target_link_libraries(recover_engines PUBLIC
    project_flags recover_core rr_analysis rr_country rr_win_serial rr_shared rr_util
    Qt5::Core PkgConfig::SQLITE3)
endif()
