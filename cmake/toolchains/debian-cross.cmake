# A cross build with Debian's cross compiler for MIRECFG_TARGET_ARCH (Debian's name of the
# architecture) and MIRECFG_TARGET_TRIPLET (its GNU triplet), set by the file that includes this.
#
# The target's libraries (libncurses-dev and, for the tests, libgtest-dev) are either installed
# through multiarch (dpkg --add-architecture) or unpacked into a folder of their own, given as
# MIRECFG_TARGET_ROOT (or in the environment variable of that name), as tools/cross-test does.
# The test programs run under qemu-user.
set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${MIRECFG_TARGET_TRIPLET}-g++)
set(CMAKE_LIBRARY_ARCHITECTURE ${MIRECFG_TARGET_TRIPLET})

if(NOT DEFINED MIRECFG_TARGET_ROOT AND DEFINED ENV{MIRECFG_TARGET_ROOT})
  set(MIRECFG_TARGET_ROOT "$ENV{MIRECFG_TARGET_ROOT}")
endif()
set(MIRECFG_TARGET_ROOT "${MIRECFG_TARGET_ROOT}" CACHE PATH
    "Folder with the target's packages unpacked; empty when they are installed through multiarch")
# The checks that CMake compiles on its own see the same folder.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES MIRECFG_TARGET_ROOT)

# Libraries, headers and CMake packages only from the target's folders; programs from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${MIRECFG_TARGET_TRIPLET})
if(MIRECFG_TARGET_ROOT)
  list(PREPEND CMAKE_FIND_ROOT_PATH ${MIRECFG_TARGET_ROOT})
  # The libraries and their own dependencies (ncursesw's libtinfo) are found there when linking.
  set(target_libraries ${MIRECFG_TARGET_ROOT}/lib/${MIRECFG_TARGET_TRIPLET}
                       ${MIRECFG_TARGET_ROOT}/usr/lib/${MIRECFG_TARGET_TRIPLET})
  list(JOIN target_libraries ":" target_library_path)
  list(TRANSFORM target_libraries PREPEND "-L")
  list(JOIN target_libraries " " target_library_flags)
  set(CMAKE_EXE_LINKER_FLAGS_INIT "${target_library_flags} -Wl,-rpath-link,${target_library_path}")
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MIRECFG_TARGET_QEMU} -L ${MIRECFG_TARGET_ROOT})
else()
  list(APPEND CMAKE_FIND_ROOT_PATH /)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${MIRECFG_TARGET_QEMU})
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
