# 32-bit Windows console build with Debian's g++-mingw-w64-i686:
#   cmake -S . -B build-win32 --toolchain cmake/mingw-w64-i686.cmake -DBUILD_TESTING=OFF
# The scoring code needs SSE2 double arithmetic, never the x87 unit's wider intermediates; the
# top-level CMakeLists.txt adds -msse2 -mfpmath=sse for every 32-bit x86 target, this one included.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(NULLSCORE_MINGW_TRIPLET i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Cross-built programs can run under 32-bit wine (Debian's wine32:i386), when it is there.
find_program(NULLSCORE_WINE NAMES wine PATHS /usr/lib/wine NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
if(NULLSCORE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NULLSCORE_WINE})
endif()
