# Cross-building for 32-bit Windows (i686), as cmake/windows-x86_64.cmake does for 64 bits.
set(PUENTIA_MINGW i686-w64-mingw32)
set(PUENTIA_MINGW_PROCESSOR i686)
set(PUENTIA_MINGW_CACHE prefix-i686)
include(${CMAKE_CURRENT_LIST_DIR}/windows-x86_64.cmake)
