# Debian's arm64, the 64-bit system of the Raspberry Pi 3 and later:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/arm64.cmake ...
set(MIRECFG_TARGET_ARCH arm64)
set(MIRECFG_TARGET_TRIPLET aarch64-linux-gnu)
set(MIRECFG_TARGET_QEMU qemu-aarch64)
set(CMAKE_SYSTEM_PROCESSOR aarch64)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
