# Debian's cross compiler for TARQUELL_CROSS_ARCH (arm64 or armhf), the
# target's static libraries unpacked under TARQUELL_CROSS_LIBRARIES (a folder
# holding usr/include and usr/lib/TRIPLET), and qemu-user to run what is
# built. scripts/cross-check.sh sets both; by hand:
#   cmake -S . -B build-armhf -DCMAKE_TOOLCHAIN_FILE=scripts/cross-toolchain.cmake \
#         -DTARQUELL_CROSS_ARCH=armhf -DTARQUELL_CROSS_LIBRARIES=DIR
set(CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARQUELL_CROSS_ARCH TARQUELL_CROSS_LIBRARIES)

if(TARQUELL_CROSS_ARCH STREQUAL "arm64")
  set(CMAKE_SYSTEM_PROCESSOR aarch64)
  set(triplet aarch64-linux-gnu)
  set(emulator qemu-aarch64-static)
elseif(TARQUELL_CROSS_ARCH STREQUAL "armhf")
  set(CMAKE_SYSTEM_PROCESSOR arm)
  set(triplet arm-linux-gnueabihf)
  set(emulator qemu-arm-static)
else()
  message(FATAL_ERROR "TARQUELL_CROSS_ARCH is '${TARQUELL_CROSS_ARCH}': arm64 or armhf")
endif()

set(CMAKE_SYSTEM_NAME Linux)
set(CMAKE_CXX_COMPILER ${triplet}-g++)
set(CMAKE_C_COMPILER ${triplet}-gcc)  # the tests' preload library, when built
set(CMAKE_LIBRARY_ARCHITECTURE ${triplet})
# The cross C library first, then the unpacked libraries; programs are the build machine's.
set(CMAKE_FIND_ROOT_PATH /usr/${triplet} ${TARQUELL_CROSS_LIBRARIES})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# Not GCC's note that 32-bit ARM passed some arguments otherwise before GCC 7.1:
# all of the door is built with one compiler.
set(CMAKE_CXX_FLAGS_INIT -Wno-psabi)
set(CMAKE_CXX_STANDARD_INCLUDE_DIRECTORIES ${TARQUELL_CROSS_LIBRARIES}/usr/include)
# The loader and shared libraries the target's programs need are the cross
# toolchain's own: no binfmt registration is needed.
set(CMAKE_CROSSCOMPILING_EMULATOR ${emulator} -L /usr/${triplet})
