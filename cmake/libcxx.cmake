# SPDX-License-Identifier: GPL-3.0-or-later
# clang++ against libc++ and libc++abi (libc++-dev libc++abi-dev): cmake
# --preset clang-libcxx, or -DCMAKE_TOOLCHAIN_FILE=cmake/libcxx.cmake.  C++
# libraries built against libstdc++ cannot be linked in: GoogleTest is built
# from its sources here (QUILLMOOR_GTEST_SOURCE_DIR), the benchmarks are off.
set(CMAKE_C_COMPILER clang)
set(CMAKE_CXX_COMPILER clang++)
set(CMAKE_CXX_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_EXE_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-stdlib=libc++")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-stdlib=libc++")
