# What the Windows build makes (included by the top-level CMakeLists.txt when cross-compiling for
# Windows), and its tests, which run under Wine.
include(${PROJECT_SOURCE_DIR}/tools/setup/WindowsSetup.cmake)
# The UI plug-ins for Windows: the pages they share, and the wizard that draws them in a window.
add_subdirectory(uiplugins/pages)
add_subdirectory(uiplugins/wizard)

# The engine as a Windows program, with the unpacker, the main icon and the presetup dialog in its
# resource section, and setup.exe: the loader carrying it deflated. Linked as one partition with
# link-time optimisation, without the sections nothing uses.
set(_engine_rc "${CMAKE_BINARY_DIR}/tools/setup/EngineResources.rc")
set(_presetup_rc "${PROJECT_SOURCE_DIR}/engine/resources/PresetupDialog.rc")
file(GENERATE OUTPUT "${_engine_rc}" CONTENT
     "MAINICON ICON \"${TESSALY_MAINICON_FILE}\"\nUNPACK RCDATA \"${TESSALY_UNPACK_LIBRARY}\"\n#include \"${_presetup_rc}\"\n")
set_source_files_properties("${_engine_rc}" PROPERTIES GENERATED TRUE
                            OBJECT_DEPENDS "${TESSALY_UNPACK_LIBRARY};${TESSALY_MAINICON_FILE};${_presetup_rc}")
add_executable(tessaly-setup-engine ${PROJECT_SOURCE_DIR}/tools/setup/main.cpp "${_engine_rc}")
add_dependencies(tessaly-setup-engine tessaly_unpack)
set_target_properties(tessaly-setup-engine PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/setup)
target_link_libraries(tessaly-setup-engine PRIVATE tessaly_options tessaly_size_options
                      tessaly_quiet_terminate tessaly_engine_phases)
target_link_options(tessaly-setup-engine PRIVATE
  -Os -flto=auto -flto-partition=one -Wl,--gc-sections)
tessaly_windows_setup(setup tessaly-setup-engine)

# The setup program stays below the limit the Linux one keeps (packages/PackageLimits.h), so that the
# package's cabinet starts within the first bytes the engine searches.
set(_limits_header "${PROJECT_SOURCE_DIR}/packages/PackageLimits.h")
foreach(_limit kCabinetSearchLimit kSetupProgramSizeLimit)
  file(STRINGS "${_limits_header}" _line REGEX "${_limit} = [0-9]+")
  string(REGEX MATCH "${_limit} = ([0-9]+)" _match "${_line}")
  set(${_limit} ${CMAKE_MATCH_1})
endforeach()
if(TESSALY_BUILD_TESTS)
  add_test(NAME windows_setup_size
           COMMAND ${CMAKE_COMMAND} -DPROGRAM=$<TARGET_FILE:setup> -DSTRIP=${CMAKE_STRIP}
                   -DLIMIT=${kSetupProgramSizeLimit} -DCABINET_LIMIT=${kCabinetSearchLimit} -DOPTIMISED=1
                   -P ${PROJECT_SOURCE_DIR}/tools/setup/CheckStubSize.cmake)
endif()

# Uninstall.exe, the uninstaller every package carries, as a small PE32 program.
add_subdirectory(tools/uninstall)
target_link_options(tessaly-uninstall PRIVATE -s -Os -flto=auto -flto-partition=one -Wl,--gc-sections)
set_target_properties(tessaly-uninstall PROPERTIES OUTPUT_NAME Uninstall)
set_target_properties(setup PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/tools/setup)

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
    tests/platform/EmbeddedFileTest.cpp tests/platform/CollationTest.cpp
    tests/platform/win32/EnvironmentTest.cpp tests/platform/win32/FilesTest.cpp
    platform/win32/Collation.cpp platform/win32/Codepage.cpp platform/Codepage.cpp
    platform/win32/Threading.cpp platform/win32/Clock.cpp platform/win32/ProgramResource.cpp
    platform/win32/Environment.cpp platform/win32/RunClaim.cpp platform/win32/AtomicFile.cpp
    platform/win32/FileSystem.cpp platform/win32/Path.cpp
    "${_resource_rc}")
  set_source_files_properties("${_resource_rc}" PROPERTIES OBJECT_DEPENDS "${_resource_file}")
  # A file carried in the program's read-only data, as the setup program's loader carries the engine.
  set(_embedded_fixture ${PROJECT_SOURCE_DIR}/tests/platform/data/Embedded.bin)
  set_source_files_properties(tests/platform/EmbeddedFileTest.cpp PROPERTIES OBJECT_DEPENDS ${_embedded_fixture})
  target_compile_definitions(windows_platform_tests PRIVATE TESSALY_TEST_EMBEDDED_FILE="${_embedded_fixture}")
  target_include_directories(windows_platform_tests PRIVATE ${PROJECT_SOURCE_DIR})
  target_compile_options(windows_platform_tests PRIVATE -Wall -Wextra -Wpedantic -Werror)
  target_link_libraries(windows_platform_tests PRIVATE tessaly_windows_gtest)
  gtest_discover_tests(windows_platform_tests DISCOVERY_TIMEOUT 600 DISCOVERY_MODE PRE_TEST)

  add_subdirectory(tests/tools/windows)
  add_subdirectory(tests/uiplugins/wizard)
endif()
