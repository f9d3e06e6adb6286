# rr_connect: device detection (with the detector framework of detectUsb/),
# the lockdown connect sequence, device files over AFC and the property-list
# helpers of the device layer. QtCore only; calls the device framework
# through platform_device_api, so an executable links one back end
# (platform_device, or platform_device_fake in tests) beside it.
add_library(rr_connect STATIC
  ${CMAKE_CURRENT_LIST_DIR}/DeviceState.h
  ${CMAKE_CURRENT_LIST_DIR}/ConnectLog.h
  ${CMAKE_CURRENT_LIST_DIR}/ConnectCallback.h ${CMAKE_CURRENT_LIST_DIR}/ConnectCallback.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DetectIOS.h ${CMAKE_CURRENT_LIST_DIR}/DetectIOS.cpp
  ${CMAKE_CURRENT_LIST_DIR}/IosConnect.h ${CMAKE_CURRENT_LIST_DIR}/IosConnect.cpp
  ${CMAKE_CURRENT_LIST_DIR}/FileManager.h ${CMAKE_CURRENT_LIST_DIR}/FileManager.cpp
  ${CMAKE_CURRENT_LIST_DIR}/PlistUtil.h ${CMAKE_CURRENT_LIST_DIR}/PlistUtil.cpp
  ${CMAKE_CURRENT_LIST_DIR}/DirUtil.h ${CMAKE_CURRENT_LIST_DIR}/DirUtil.cpp)
target_link_libraries(rr_connect PUBLIC project_flags Qt5::Core platform_device_api platform_plist rr_util)
