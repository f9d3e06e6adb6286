# One target that carries the project's compiler settings; every target links it.
add_library(project_flags INTERFACE)
target_compile_options(project_flags INTERFACE
  -Wall -Wextra -Wnon-virtual-dtor -pedantic)
target_compile_definitions(project_flags INTERFACE QT_DEPRECATED_WARNINGS)
target_include_directories(project_flags INTERFACE ${CMAKE_SOURCE_DIR})
if(RR_SANITIZE)
  target_compile_options(project_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(project_flags INTERFACE -fsanitize=address,undefined)
endif()

# rr_test_environment(<test> [VAR=value ...])
# The environment every test runs in: offscreen widgets, UTC, the source
# folder and the Python of the checkers, and a home of its own inside the
# build tree (HOME and the XDG folders), so that what the toolkit, Mesa,
# dconf or PulseAudio keep per user (shader caches, settings, cookies) never
# lands in the real home and no two tests share it. Later VAR=value pairs
# override earlier ones.
function(rr_test_environment name)
  set(home ${CMAKE_BINARY_DIR}/test-home/${name})
  file(MAKE_DIRECTORY ${home}/.config ${home}/.cache ${home}/.local/share ${home}/.local/state ${home}/runtime)
  # The toolkit refuses a runtime folder that others may enter.
  file(CHMOD ${home}/runtime DIRECTORY_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE)
  set_tests_properties(${name} PROPERTIES ENVIRONMENT
    "HOME=${home};XDG_CONFIG_HOME=${home}/.config;XDG_CACHE_HOME=${home}/.cache;XDG_DATA_HOME=${home}/.local/share;XDG_STATE_HOME=${home}/.local/state;XDG_RUNTIME_DIR=${home}/runtime;QT_QPA_PLATFORM=offscreen;TZ=UTC;RR_SOURCE_DIR=${CMAKE_SOURCE_DIR};RR_PYTHON=/usr/bin/python3;${ARGN}")
endfunction()

# rr_add_gtest(<name> SOURCES ... LIBS ... [ENV ...] [XVFB [SCREEN WxH]] [TIMEOUT n])
# A GoogleTest executable registered with CTest in the environment above.
# Widget tests run offscreen; XVFB wraps the run in xvfb-run for OpenGL and
# whole-window tests, on a 1280x1024 screen unless SCREEN gives another size.
function(rr_add_gtest name)
  cmake_parse_arguments(T "XVFB" "TIMEOUT;SCREEN" "SOURCES;LIBS;ENV" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE project_flags GTest::gtest GTest::gtest_main ${T_LIBS})
  if(NOT T_SCREEN)
    set(T_SCREEN 1280x1024)
  endif()
  if(T_XVFB)
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 ${T_SCREEN}x24" $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  rr_test_environment(${name} ${T_ENV})
endfunction()
