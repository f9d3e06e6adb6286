# One target that carries the project's compiler settings; every target links it.
add_library(project_flags INTERFACE)
target_compile_options(project_flags INTERFACE
  -Wall -Wextra -Wnon-virtual-dtor -pedantic)
target_compile_definitions(project_flags INTERFACE QT_DEPRECATED_WARNINGS)
target_include_directories(project_flags INTERFACE ${CMAKE_SOURCE_DIR})
if(RR_SANITIZE)
  target_compile_options(project_flags INTERFACE -fsanitize=address,undefined -fno-omit-frame-pointer)
  target_link_options(project_flags INTERFACE -fsanitize=address,undefined)
  # Every executable gets the sanitizers' default options and the one
  # suppression file, cmake/lsan.supp, whose entries name functions: the
  # reports must be symbolized, by the symbolizer of the compiler's version.
  set(RR_LSAN_SUPPRESSIONS ${CMAKE_SOURCE_DIR}/cmake/lsan.supp)
  string(REGEX MATCH "^[0-9]+" rr_compiler_major "${CMAKE_CXX_COMPILER_VERSION}")
  find_program(RR_LLVM_SYMBOLIZER NAMES llvm-symbolizer-${rr_compiler_major} llvm-symbolizer)
  set(RR_SYMBOLIZER_OPTION "")
  if(RR_LLVM_SYMBOLIZER)
    set(RR_SYMBOLIZER_OPTION ":external_symbolizer_path=\\\"${RR_LLVM_SYMBOLIZER}\\\"")
  endif()
  configure_file(${CMAKE_SOURCE_DIR}/cmake/SanitizerDefaults.cpp.in ${CMAKE_BINARY_DIR}/SanitizerDefaults.cpp @ONLY)
  target_sources(project_flags INTERFACE
    $<$<STREQUAL:$<TARGET_PROPERTY:TYPE>,EXECUTABLE>:${CMAKE_BINARY_DIR}/SanitizerDefaults.cpp>)
  # Mesa unloads its driver when the display closes, before the leak check,
  # and what the driver's own variables hold would then look lost (with no
  # frame left to name it): the tests under xvfb keep it loaded. Preloading
  # needs the sanitizer runtime inside the program, as clang links it.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    find_file(RR_MESA_SOFTWARE_DRIVER swrast_dri.so
      PATHS /usr/lib/${CMAKE_LIBRARY_ARCHITECTURE}/dri /usr/lib/dri NO_DEFAULT_PATH)
  endif()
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
    set(keep_driver "")
    if(RR_SANITIZE AND RR_MESA_SOFTWARE_DRIVER)
      set(keep_driver env LD_PRELOAD=${RR_MESA_SOFTWARE_DRIVER})
    endif()
    add_test(NAME ${name} COMMAND xvfb-run -a -s "-screen 0 ${T_SCREEN}x24" ${keep_driver} $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 600)
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT})
  rr_test_environment(${name} ${T_ENV})
endfunction()
