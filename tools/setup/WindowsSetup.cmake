# The Windows setup program: the loader (WindowsLoader.c) with an engine carried deflated in its
# resource "ENGINE", and the main icon. Included by the Windows build (cmake/TessalyWindows.cmake).

# The build deflates the engine with the tool the Linux build uses for its resources, compiled for
# the build machine (it needs zlib there, not on Windows).
find_program(TESSALY_HOST_CXX NAMES c++ g++ REQUIRED)
set(TESSALY_HOST_DEFLATE "${CMAKE_BINARY_DIR}/host/tessaly_deflate_resource")
add_custom_command(OUTPUT "${TESSALY_HOST_DEFLATE}"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${CMAKE_BINARY_DIR}/host"
  COMMAND ${TESSALY_HOST_CXX} -std=c++20 -O2 -o "${TESSALY_HOST_DEFLATE}"
          "${PROJECT_SOURCE_DIR}/tools/resources/DeflateResource.cpp" -lz
  DEPENDS "${PROJECT_SOURCE_DIR}/tools/resources/DeflateResource.cpp"
  COMMENT "Building the resource compressor for the build machine"
  VERBATIM)
add_custom_target(tessaly_host_deflate DEPENDS "${TESSALY_HOST_DEFLATE}")

set(TESSALY_WINDOWS_LOADER_SOURCES
  "${PROJECT_SOURCE_DIR}/tools/setup/WindowsLoader.c"
  "${PROJECT_SOURCE_DIR}/support/RawInflate.c")
set(TESSALY_MAINICON_FILE "${PROJECT_SOURCE_DIR}/engine/resources/MainIcon.ico")

# tessaly_windows_setup(NAME ENGINE): the setup program NAME.exe carrying the program of target
# ENGINE, stripped and deflated.
function(tessaly_windows_setup name engine)
  set(_dir "${CMAKE_CURRENT_BINARY_DIR}/${name}-resources")
  set(_stripped "${_dir}/engine.exe")
  set(_deflated "${_dir}/engine.deflated")
  add_custom_command(OUTPUT "${_deflated}"
    COMMAND ${CMAKE_COMMAND} -E make_directory "${_dir}"
    COMMAND ${CMAKE_STRIP} --strip-all -o "${_stripped}" $<TARGET_FILE:${engine}>
    COMMAND "${TESSALY_HOST_DEFLATE}" "${_stripped}" "${_deflated}"
    DEPENDS ${engine} tessaly_host_deflate "${TESSALY_HOST_DEFLATE}"
    COMMENT "Compressing the engine ${name}.exe carries"
    VERBATIM)
  set(_rc "${_dir}/${name}.rc")
  file(GENERATE OUTPUT "${_rc}" CONTENT
       "MAINICON ICON \"${TESSALY_MAINICON_FILE}\"\nENGINE RCDATA \"${_deflated}\"\n")
  set_source_files_properties("${_rc}" PROPERTIES GENERATED TRUE
                              OBJECT_DEPENDS "${_deflated};${TESSALY_MAINICON_FILE}")
  add_executable(${name} WIN32 ${TESSALY_WINDOWS_LOADER_SOURCES} "${_rc}")
  target_include_directories(${name} PRIVATE "${PROJECT_SOURCE_DIR}")
  target_compile_options(${name} PRIVATE $<$<COMPILE_LANGUAGE:C>:-Wall;-Wextra;-Wpedantic;-Werror>
                         -Os -ffunction-sections -fdata-sections -flto=auto
                         -fno-asynchronous-unwind-tables -fno-unwind-tables)
  target_link_options(${name} PRIVATE -s -Os -flto=auto -Wl,--gc-sections)
  target_link_libraries(${name} PRIVATE advapi32)
endfunction()
