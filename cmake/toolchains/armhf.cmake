# Debian's armhf, the 32-bit system of the Raspberry Pi:
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/toolchains/armhf.cmake ...
set(MIRECFG_TARGET_ARCH armhf)
set(MIRECFG_TARGET_TRIPLET arm-linux-gnueabihf)
set(MIRECFG_TARGET_QEMU qemu-arm)
set(CMAKE_SYSTEM_PROCESSOR arm)
include(${CMAKE_CURRENT_LIST_DIR}/debian-cross.cmake)
