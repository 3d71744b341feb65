# Cross-building for 64-bit Windows with Debian's MinGW-w64 (posix threads, for std::thread);
# cmake/windows-i686.cmake sets the 32-bit machine first and includes this file.
#
# Libraries Debian has no MinGW build of (libxml2, GoogleTest) are built once by
# scripts/windows.sh into build-windows/cache/prefix (prefix-i686 for 32 bits), which is searched
# like the MinGW sysroot. Programs run under Wine when Wine is installed: try_run, the tests.
if(NOT DEFINED PUENTIA_MINGW)
  set(PUENTIA_MINGW x86_64-w64-mingw32)
  set(PUENTIA_MINGW_PROCESSOR x86_64)
  set(PUENTIA_MINGW_CACHE prefix)
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR ${PUENTIA_MINGW_PROCESSOR})

set(CMAKE_C_COMPILER ${PUENTIA_MINGW}-gcc-posix)
set(CMAKE_CXX_COMPILER ${PUENTIA_MINGW}-g++-posix)
set(CMAKE_RC_COMPILER ${PUENTIA_MINGW}-windres)

get_filename_component(PUENTIA_WINDOWS_PREFIX
                       "${CMAKE_CURRENT_LIST_DIR}/../build-windows/cache/${PUENTIA_MINGW_CACHE}"
                       ABSOLUTE)
set(CMAKE_FIND_ROOT_PATH /usr/${PUENTIA_MINGW} "${PUENTIA_WINDOWS_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# libxml2's own package defines LIBXML_STATIC for its static library; CMake's FindLibXml2 does
# not, and the link then looks for DLL imports (__imp_xml...).
set(CMAKE_FIND_PACKAGE_PREFER_CONFIG ON)

# Every program carries its C and C++ runtime, so that the .exe needs only Windows' own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static -static-libgcc -static-libstdc++")
set(CMAKE_EXE_LINKER_FLAGS_RELEASE_INIT "-s")

find_program(PUENTIA_WINE wine)
if(PUENTIA_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${PUENTIA_WINE}")
endif()
