# cmake -DBUILD=<build tree> -DPREFIX=<folder> -DPROGRAM=<0|1> -P CheckInstall.cmake
# Installs the build into PREFIX and checks what a desktop needs to start
# the program: the program, its pictures and help page in the data folder the
# program falls back to, and a desktop entry whose program and icon exist.
file(REMOVE_RECURSE "${PREFIX}")
execute_process(COMMAND ${CMAKE_COMMAND} --install ${BUILD} --prefix ${PREFIX}
  RESULT_VARIABLE rc OUTPUT_QUIET)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cmake --install failed: ${rc}")
endif()
set(data "${PREFIX}/share/chatreviver/Resources")
set(expected)
if(PROGRAM)
  list(APPEND expected "bin/chatreviver")
endif()
foreach(f ${expected}
    "share/chatreviver/Resources/image/ICON.png"
    "share/chatreviver/Resources/image/BG_btn1.png"
    "share/chatreviver/Resources/Free Chatreviver(Linux)-Pel/index.html"
    "share/applications/chatreviver.desktop"
    "share/icons/hicolor/64x64/apps/chatreviver.png")
  if(NOT EXISTS "${PREFIX}/${f}")
    message(FATAL_ERROR "not installed: ${f}")
  endif()
endforeach()
# Every picture the build drew is installed.
file(GLOB drawn RELATIVE "${BUILD}/Resources/image" "${BUILD}/Resources/image/*")
file(GLOB installed RELATIVE "${data}/image" "${data}/image/*")
list(SORT drawn)
list(SORT installed)
if(NOT drawn STREQUAL installed)
  message(FATAL_ERROR "installed pictures differ from the drawn ones")
endif()
# Nothing the program writes at run time is installed.
foreach(d notshow dataimage Photo)
  if(EXISTS "${data}/${d}")
    message(FATAL_ERROR "a run-time folder was installed: ${d}")
  endif()
endforeach()
file(STRINGS "${PREFIX}/share/applications/chatreviver.desktop" entry)
foreach(line "[Desktop Entry]" "Type=Application" "Exec=chatreviver" "Icon=chatreviver")
  list(FIND entry "${line}" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "desktop entry lacks ${line}")
  endif()
endforeach()
file(SIZE "${PREFIX}/share/icons/hicolor/64x64/apps/chatreviver.png" icon_size)
file(READ "${PREFIX}/share/icons/hicolor/64x64/apps/chatreviver.png" head LIMIT 8 HEX)
if(NOT head STREQUAL "89504e470d0a1a0a")
  message(FATAL_ERROR "the icon is not a PNG file")
endif()
message(STATUS "installed into ${PREFIX}")
