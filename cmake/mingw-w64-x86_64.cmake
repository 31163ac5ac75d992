# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the posix thread
# variant: the tests use std::thread, which the win32 variant lacks).
#
# ZIRCONV_WINDOWS_PREFIX, when set, names the folder the Windows builds of
# libjpeg and libtiff were installed into; it is searched like the MinGW
# sysroot. Tests and programs run under Wine when it is installed.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR AMD64)

set(ZIRCONV_MINGW_TRIPLET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${ZIRCONV_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${ZIRCONV_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${ZIRCONV_MINGW_TRIPLET}-windres)
set(CMAKE_AR /usr/bin/${ZIRCONV_MINGW_TRIPLET}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB /usr/bin/${ZIRCONV_MINGW_TRIPLET}-gcc-ranlib-posix CACHE FILEPATH "")

# The toolchain file is read again for every try_compile: pass the prefix on.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES ZIRCONV_WINDOWS_PREFIX)
set(CMAKE_FIND_ROOT_PATH /usr/${ZIRCONV_MINGW_TRIPLET})
if(ZIRCONV_WINDOWS_PREFIX)
  list(APPEND CMAKE_FIND_ROOT_PATH ${ZIRCONV_WINDOWS_PREFIX})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

find_program(ZIRCONV_WINE_PROGRAM NAMES wine wine-stable)
if(ZIRCONV_WINE_PROGRAM)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${ZIRCONV_WINE_PROGRAM})
endif()
