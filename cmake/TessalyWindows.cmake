# What the Windows build makes (included by the top-level CMakeLists.txt when cross-compiling for
# Windows), and its tests, which run under Wine.
enable_language(RC)
add_subdirectory(packages/unpack)
include(${PROJECT_SOURCE_DIR}/tools/setup/WindowsSetup.cmake)
# The UI plug-ins for Windows: the pages they share, and the wizard that draws them in a window.
add_subdirectory(uiplugins/pages)
add_subdirectory(uiplugins/wizard)

# Resume.exe, the restart program the packages carry.
add_executable(tessaly-resume WIN32 ${PROJECT_SOURCE_DIR}/tools/resume/WindowsResume.c)
set_target_properties(tessaly-resume PROPERTIES OUTPUT_NAME Resume
                      RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/resume)
target_compile_options(tessaly-resume PRIVATE -Wall -Wextra -Wpedantic -Werror -Os -ffunction-sections
                       -fdata-sections -flto=auto -fno-asynchronous-unwind-tables -fno-unwind-tables)
target_link_options(tessaly-resume PRIVATE -municode -s -Os -flto=auto -Wl,--gc-sections)

if(TESSALY_BUILD_TESTS)
  enable_testing()
  # GoogleTest from Debian's source (libgtest-dev), built with the cross compiler; the unit tests
  # run under Wine in the build tree's own prefix.
  set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  add_subdirectory(/usr/src/googletest ${CMAKE_BINARY_DIR}/googletest EXCLUDE_FROM_ALL SYSTEM)
  # Its notification helper needs std::mutex, which the win32 thread model lacks: a port header
  # of ours replaces it. As -I it comes before GoogleTest's own folders, in its build and in ours.
  set(_gtest_port ${PROJECT_SOURCE_DIR}/tests/testing/windows)
  foreach(_gtest_target gtest gtest_main)
    target_include_directories(${_gtest_target} BEFORE PRIVATE ${_gtest_port})
  endforeach()
  add_library(tessaly_windows_gtest INTERFACE)
  target_include_directories(tessaly_windows_gtest BEFORE INTERFACE ${_gtest_port})
  target_link_libraries(tessaly_windows_gtest INTERFACE GTest::gtest_main)
  include(GoogleTest)
  # The first run through the emulator may make the pristine prefix first: the discovery of a test
  # program's cases may take that long.
  set(CMAKE_CROSSCOMPILING_EMULATOR bash ${PROJECT_SOURCE_DIR}/tests/tools/WineRun.sh ${CMAKE_BINARY_DIR})
  find_package(ZLIB REQUIRED)

  # The units that build for Windows so far, with their tests (the host layer's threads and
  # clock; decimal numbers and inflate, which need no host).
  add_executable(windows_support_tests
    tests/support/DecimalTextTest.cpp tests/support/InflateTest.cpp
    support/DecimalText.cpp support/Inflate.cpp support/RawInflate.c)
  target_include_directories(windows_support_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(windows_support_tests PRIVATE -Wall -Wextra -Wpedantic -Werror)
  target_link_libraries(windows_support_tests PRIVATE tessaly_windows_gtest ZLIB::ZLIB)
  gtest_discover_tests(windows_support_tests DISCOVERY_TIMEOUT 600 DISCOVERY_MODE PRE_TEST)

  # The program resources test carries a text and the engine's icon as resources.
  set(TESSALY_TEST_RESOURCE_TEXT "the bytes of a resource, kept as they are\r\n")
  set(_resource_rc "${CMAKE_BINARY_DIR}/ProgramResourceTest.rc")
  set(_resource_file "${CMAKE_BINARY_DIR}/ProgramResourceTest.bin")
  file(WRITE "${_resource_file}" "${TESSALY_TEST_RESOURCE_TEXT}")
  file(GENERATE OUTPUT "${_resource_rc}" CONTENT
       "UNPACK RCDATA \"${_resource_file}\"\nMAINICON ICON \"${TESSALY_MAINICON_FILE}\"\n")
  add_executable(windows_platform_tests
    tests/platform/ThreadingTest.cpp tests/platform/ClockTest.cpp tests/platform/ProgramResourceTest.cpp
    tests/platform/win32/EnvironmentTest.cpp
    platform/win32/Threading.cpp platform/win32/Clock.cpp platform/win32/ProgramResource.cpp
    platform/win32/Environment.cpp
    "${_resource_rc}")
  set_source_files_properties("${_resource_rc}" PROPERTIES OBJECT_DEPENDS "${_resource_file}")
  target_include_directories(windows_platform_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(windows_platform_tests PRIVATE -Wall -Wextra -Wpedantic -Werror)
  target_link_libraries(windows_platform_tests PRIVATE tessaly_windows_gtest)
  gtest_discover_tests(windows_platform_tests DISCOVERY_TIMEOUT 600 DISCOVERY_MODE PRE_TEST)

  add_subdirectory(tests/tools/windows)
  add_subdirectory(tests/uiplugins/wizard)
endif()
