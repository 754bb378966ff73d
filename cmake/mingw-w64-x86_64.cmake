# 64-bit Windows console build with Debian's g++-mingw-w64-x86-64:
#   cmake -S . -B build-win64 --toolchain cmake/mingw-w64-x86_64.cmake -DBUILD_TESTING=OFF
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(NULLSCORE_MINGW_TRIPLET x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64-common.cmake)

# Cross-built programs can run under wine (Debian's wine64), when it is there.
find_program(NULLSCORE_WINE NAMES wine64 wine PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(NULLSCORE_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${NULLSCORE_WINE})
endif()
