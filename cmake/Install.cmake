# What `cmake --install` lays down under the prefix:
#   bin/chatreviver                                   (src/app.cmake installs it)
#   share/chatreviver/Resources/image/...             (tools/pictures installs these)
#   share/chatreviver/Resources/Free Chatreviver(Linux)-Pel/index.html
#   share/applications/chatreviver.desktop
#   share/icons/hicolor/64x64/apps/chatreviver.png
# The program looks for its resource folder beside its own folder first (the
# build tree) and then in share/chatreviver/Resources (QIAnyUtil).
set(RR_INSTALL_RESOURCES share/chatreviver/Resources)

install(DIRECTORY "${RR_RESOURCE_DIR}/Free Chatreviver(Linux)-Pel" DESTINATION ${RR_INSTALL_RESOURCES})
install(FILES ${CMAKE_SOURCE_DIR}/resources/desktop/chatreviver.desktop DESTINATION share/applications)
install(FILES ${RR_RESOURCE_DIR}/image/ICON.png DESTINATION share/icons/hicolor/64x64/apps
  RENAME chatreviver.png)
