# SPDX-License-Identifier: GPL-3.0-or-later
# arm64: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/cross/aarch64-linux-gnu.cmake
# (needs g++-aarch64-linux-gnu, qemu-user and the :arm64 -dev packages).
set(CMAKE_SYSTEM_PROCESSOR aarch64)
set(QUILLMOOR_CROSS_TRIPLET aarch64-linux-gnu)
set(QUILLMOOR_CROSS_MULTIARCH aarch64-linux-gnu)
set(QUILLMOOR_CROSS_EMULATOR qemu-aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-multiarch.cmake)
