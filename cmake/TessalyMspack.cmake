# libmspack for a cross build: Debian's source of the library, fetched and built into the build
# tree with the cross compiler (never committed). The result is the imported target
# tessaly_mspack: the static library and its header.
include(ExternalProject)

set(TESSALY_LIBMSPACK_SOURCE "" CACHE PATH
    "A libmspack source tree to build instead of fetching Debian's with apt-get source")
set(_root "${CMAKE_BINARY_DIR}/libmspack")
set(_install "${_root}/install")
# Compiled for size in sections the unpacker's link can drop, as the unpacker itself is.
set(_cflags "-Os -ffunction-sections -fdata-sections ${CMAKE_C_FLAGS}")
ExternalProject_Add(tessaly_mspack_build
  PREFIX "${_root}"
  SOURCE_DIR "${_root}/source"
  BINARY_DIR "${_root}/build"
  INSTALL_DIR "${_install}"
  DOWNLOAD_COMMAND ${CMAKE_COMMAND} -DDESTINATION=${_root}/source -DSOURCE=${TESSALY_LIBMSPACK_SOURCE}
                   -P ${CMAKE_CURRENT_LIST_DIR}/FetchMspackSource.cmake
  CONFIGURE_COMMAND <SOURCE_DIR>/configure --quiet --host=${TESSALY_MINGW_TRIPLET}
                    --prefix=<INSTALL_DIR> --disable-shared --enable-static
                    CC=${CMAKE_C_COMPILER} "CFLAGS=${_cflags}"
  BUILD_COMMAND make --quiet
  INSTALL_COMMAND make --quiet install
  BUILD_BYPRODUCTS "${_install}/lib/libmspack.a"
  LOG_DOWNLOAD ON LOG_CONFIGURE ON LOG_BUILD ON LOG_INSTALL ON LOG_OUTPUT_ON_FAILURE ON)

file(MAKE_DIRECTORY "${_install}/include")
add_library(tessaly_mspack STATIC IMPORTED GLOBAL)
set_target_properties(tessaly_mspack PROPERTIES
  IMPORTED_LOCATION "${_install}/lib/libmspack.a"
  INTERFACE_INCLUDE_DIRECTORIES "${_install}/include"
  # The library was configured for large files: its users must agree on the size of off_t.
  INTERFACE_COMPILE_DEFINITIONS "_FILE_OFFSET_BITS=64")
add_dependencies(tessaly_mspack tessaly_mspack_build)
