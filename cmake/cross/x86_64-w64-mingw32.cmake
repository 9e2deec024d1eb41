# SPDX-License-Identifier: GPL-3.0-or-later
# Windows x86-64: cmake --preset mingw, or
# cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross/x86_64-w64-mingw32.cmake
# (needs g++-mingw-w64-x86-64-posix, and wine to run the tests).  The POSIX
# threads flavour of the compiler: std::thread needs it.  Debian has no GLib
# for MinGW, so the core takes core/include/quillmoor/compat/glib.h; the GIMP hosts and
# quillmoor-render are not built for Windows.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)
set(CMAKE_C_COMPILER x86_64-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER x86_64-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER x86_64-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/x86_64-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# This machine's .pc files describe none of Windows' libraries.
set(ENV{PKG_CONFIG_LIBDIR} "/usr/x86_64-w64-mingw32/lib/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})

# The C and C++ runtimes and winpthreads linked in, so that the test
# programs run under Wine without the compiler's DLLs on its path.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")

# Tests (and GoogleTest's discovery) run under Wine, in a prefix of the
# build folder's own, made on first use.
set(CMAKE_CROSSCOMPILING_EMULATOR
    ${CMAKE_CURRENT_LIST_DIR}/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix)
