# Cross-compiling for Windows x64 with Debian's MinGW-w64 (posix thread model).
#
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
#
# Libraries and CMake packages are looked up in the third-party prefix that
# tools/windows/build-deps.sh fills (build/windows-deps/prefix under the
# repository root) and in MinGW's own sysroot, never in the host's /usr.
# Set PURUMOKKA_WINDOWS_DEPS in the environment to use another prefix.

set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(_mingw_triplet x86_64-w64-mingw32)
set(CMAKE_C_COMPILER   ${_mingw_triplet}-gcc-posix)
set(CMAKE_CXX_COMPILER ${_mingw_triplet}-g++-posix)
set(CMAKE_RC_COMPILER  ${_mingw_triplet}-windres)
set(CMAKE_AR           ${_mingw_triplet}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB       ${_mingw_triplet}-gcc-ranlib-posix CACHE FILEPATH "")

if(DEFINED ENV{PURUMOKKA_WINDOWS_DEPS})
  set(PURUMOKKA_WINDOWS_DEPS "$ENV{PURUMOKKA_WINDOWS_DEPS}")
else()
  get_filename_component(PURUMOKKA_WINDOWS_DEPS
    "${CMAKE_CURRENT_LIST_DIR}/../build/windows-deps/prefix" ABSOLUTE)
endif()

set(CMAKE_FIND_ROOT_PATH "${PURUMOKKA_WINDOWS_DEPS}" /usr/${_mingw_triplet})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# pkg_check_modules() reads only the prefix's .pc files, never the host's.
set(ENV{PKG_CONFIG_LIBDIR} "${PURUMOKKA_WINDOWS_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
