# SPDX-License-Identifier: GPL-3.0-or-later
# Cross-building on Debian with its cross compiler and the foreign
# architecture's multiarch -dev packages (no sysroot: the libraries live in
# /usr/lib/<multiarch>).  Included by the per-architecture files beside it,
# which set QUILLMOOR_CROSS_TRIPLET, QUILLMOOR_CROSS_MULTIARCH and, where
# this machine cannot run the result, QUILLMOOR_CROSS_EMULATOR.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_C_COMPILER ${QUILLMOOR_CROSS_TRIPLET}-gcc)
set(CMAKE_CXX_COMPILER ${QUILLMOOR_CROSS_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${QUILLMOOR_CROSS_MULTIARCH})

# pkg-config reads the foreign architecture's .pc files, and only those.
set(ENV{PKG_CONFIG_LIBDIR}
    "/usr/lib/${QUILLMOOR_CROSS_MULTIARCH}/pkgconfig:/usr/share/pkgconfig")
unset(ENV{PKG_CONFIG_PATH})

# Tests (and GoogleTest's discovery) run through qemu-user on the
# architecture's multiarch C and C++ runtimes (libc6:<arch>,
# libstdc++6:<arch>).  Not on the cross compiler's copies under
# /usr/<triplet>: with them as qemu's prefix, threads hang.
if(QUILLMOOR_CROSS_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${QUILLMOOR_CROSS_EMULATOR})
endif()
