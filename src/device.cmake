# rr_device: the connected device's identity (SingleiPhoneInfo), the backups
# already on this computer (QDeviceInfo, QDeviceMgr, iTunesRecoveryThread,
# GetiOStype) and the Android vendor table. QtCore only; links rr_connect,
# so an executable adds one device back end (platform_device or
# platform_device_fake).
add_library(rr_device STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DeviceModels.h
  ${CMAKE_CURRENT_LIST_DIR}/SingleiPhoneInfo.h ${CMAKE_CURRENT_LIST_DIR}/SingleiPhoneInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/QDeviceInfo.h ${CMAKE_CURRENT_LIST_DIR}/QDeviceInfo.cpp
  ${CMAKE_CURRENT_LIST_DIR}/iTunesRecoveryThread.h ${CMAKE_CURRENT_LIST_DIR}/iTunesRecoveryThread.cpp
  ${CMAKE_CURRENT_LIST_DIR}/AndroidVendor.h ${CMAKE_CURRENT_LIST_DIR}/AndroidVendor.cpp)
target_link_libraries(rr_device PUBLIC project_flags Qt5::Core rr_connect platform_plist rr_util)
