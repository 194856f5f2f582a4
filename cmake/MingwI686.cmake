# Cross-compiling for 32-bit Windows with Debian's mingw-w64 (packages g++-mingw-w64-i686 and
# mingw-w64-tools): the win32 thread model (threads and locks come from the host layer; the posix
# model's runtime imports functions Windows XP lacks), the runtime linked statically so that the
# programs need nothing installed, and SSE2 arithmetic so that doubles round as on 64-bit Linux
# (the x87 unit keeps 80-bit intermediates and rounds twice).
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(TESSALY_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${TESSALY_MINGW_TRIPLET}-gcc-win32)
set(CMAKE_CXX_COMPILER ${TESSALY_MINGW_TRIPLET}-g++-win32)
set(CMAKE_RC_COMPILER ${TESSALY_MINGW_TRIPLET}-windres)
# The archiver wrappers that understand link-time optimisation objects.
set(CMAKE_AR ${TESSALY_MINGW_TRIPLET}-gcc-ar-win32 CACHE FILEPATH "")
set(CMAKE_RANLIB ${TESSALY_MINGW_TRIPLET}-gcc-ranlib-win32 CACHE FILEPATH "")
set(CMAKE_NM ${TESSALY_MINGW_TRIPLET}-gcc-nm-win32 CACHE FILEPATH "")
set(CMAKE_STRIP ${TESSALY_MINGW_TRIPLET}-strip CACHE FILEPATH "")

set(CMAKE_FIND_ROOT_PATH /usr/${TESSALY_MINGW_TRIPLET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

set(CMAKE_C_FLAGS_INIT "-msse2 -mfpmath=sse")
set(CMAKE_CXX_FLAGS_INIT "-msse2 -mfpmath=sse")
foreach(_kind EXE SHARED MODULE)
  set(CMAKE_${_kind}_LINKER_FLAGS_INIT "-static")
endforeach()
