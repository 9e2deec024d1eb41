# SPDX-License-Identifier: GPL-3.0-or-later
# i386: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross/i686-linux-gnu.cmake
# (needs g++-i686-linux-gnu and the :i386 -dev packages).  An x86-64
# machine runs the result itself, with the i386 C++ runtime installed.
set(CMAKE_SYSTEM_PROCESSOR i686)
set(QUILLMOOR_CROSS_TRIPLET i686-linux-gnu)
set(QUILLMOOR_CROSS_MULTIARCH i386-linux-gnu)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
