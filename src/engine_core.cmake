# recover_core: the record types, the worker thread and handle owners, the
# engine base and the callback bridge with the refresh relay. The export
# dispatch (Save, Unsave) is added to this library by save.cmake.
find_package(Threads REQUIRED)
add_library(recover_core STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DataChunk.h
  ${CMAKE_CURRENT_LIST_DIR}/HandleKeeper.h
  ${CMAKE_CURRENT_LIST_DIR}/SqliteHandleKeeper.h
  ${CMAKE_CURRENT_LIST_DIR}/CoreLog.h
  ${CMAKE_CURRENT_LIST_DIR}/UtilThread.h
  ${CMAKE_CURRENT_LIST_DIR}/UtilThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IRecoverCallback.h
  ${CMAKE_CURRENT_LIST_DIR}/QRecoverCallbackAdapter.h
  ${CMAKE_CURRENT_LIST_DIR}/QRecoverCallbackAdapter.cpp
  ${CMAKE_CURRENT_LIST_DIR}/SignalSlotConnect.h
  ${CMAKE_CURRENT_LIST_DIR}/SignalSlotConnect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IRecoverBase.h
  ${CMAKE_CURRENT_LIST_DIR}/IRecoverBase.cpp)
target_link_libraries(recover_core PUBLIC
  project_flags Qt5::Core rr_util rr_shared PkgConfig::SQLITE3 Threads::Threads)
