# Cross-builds the Windows program with Debian's mingw-w64 compilers. The -posix variant is the one with
# std::thread; the win32 thread variant has none.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(VELOURAN_MINGW_TARGET x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${VELOURAN_MINGW_TARGET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${VELOURAN_MINGW_TARGET}-g++-posix)
set(CMAKE_RC_COMPILER ${VELOURAN_MINGW_TARGET}-windres)

# Libraries, headers and packages come from the target's tree only; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${VELOURAN_MINGW_TARGET})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg-config sees the target's .pc files and never the host's (whose INIReader.pc would report a Linux library).
set(ENV{PKG_CONFIG_LIBDIR} /usr/${VELOURAN_MINGW_TARGET}/lib/pkgconfig)
set(ENV{PKG_CONFIG_PATH} "")

# Tests and test discovery run the Windows programs under wine, with a prefix of their own in the build tree,
# no debug output and no prompts to install .NET or a browser engine.
if(CMAKE_HOST_UNIX AND NOT DEFINED CMAKE_CROSSCOMPILING_EMULATOR)
  find_program(VELOURAN_WINE wine)
  if(VELOURAN_WINE)
    set(CMAKE_CROSSCOMPILING_EMULATOR
        /usr/bin/env WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
        ${VELOURAN_WINE})
  endif()
endif()
