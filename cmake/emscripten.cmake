# Building for the browser with Debian's Emscripten.
#
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake ...
#
# Libraries and CMake packages are looked up first in the third-party prefix
# that tools/web/build-deps.sh fills (build/web-deps/prefix under the
# repository root): Emscripten's own sysroot has package files for SDL2 that
# point at its downloaded "ports", which this build never uses. Set
# PURUMOKKA_WEB_DEPS in the environment to use another prefix. The tests run
# under Node. tools/web/env.sh sets what emcc needs in the environment.

# Node 20's own fetch trips Emscripten 3.1.6's loader ("Failed to parse URL").
set(CMAKE_CROSSCOMPILING_EMULATOR "/usr/bin/node;--no-experimental-fetch" CACHE STRING
    "How the tests run")
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

if(DEFINED ENV{PURUMOKKA_WEB_DEPS})
  set(PURUMOKKA_WEB_DEPS "$ENV{PURUMOKKA_WEB_DEPS}")
else()
  get_filename_component(PURUMOKKA_WEB_DEPS
    "${CMAKE_CURRENT_LIST_DIR}/../build/web-deps/prefix" ABSOLUTE)
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH "${PURUMOKKA_WEB_DEPS}")
set(ENV{PKG_CONFIG_LIBDIR} "${PURUMOKKA_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
