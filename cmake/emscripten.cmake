# Building for the browser with Debian's Emscripten.
#
#   cmake -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake ...
#
# Libraries and CMake packages are looked up first in the third-party prefix
# that tools/web/build-deps.sh fills (build/web-deps/prefix under the
# repository root): Emscripten's own sysroot has package files for SDL2 that
# point at its downloaded "ports", which this build never uses. Set
# PURUMOKKA_WEB_DEPS in the environment to use another prefix. The tests run
# under Node.

# Node 20's own fetch trips Emscripten 3.1.6's loader ("Failed to parse URL").
set(CMAKE_CROSSCOMPILING_EMULATOR "/usr/bin/node;--no-experimental-fetch" CACHE STRING
    "How the tests run")
include(/usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)

# What emcc needs in its environment here, while configuring and building:
# Debian's acorn, which its JavaScript optimiser loads, is where a Node not
# from Debian does not look; and Debian's Python, not one earlier on PATH
# (that one costs a second or more a call).
set(ENV{NODE_PATH} /usr/share/nodejs)
set(ENV{EMSDK_PYTHON} /usr/bin/python3)
set(_emcc_env ${CMAKE_COMMAND} -E env NODE_PATH=/usr/share/nodejs EMSDK_PYTHON=/usr/bin/python3)
set(CMAKE_C_COMPILER_LAUNCHER ${_emcc_env})
set(CMAKE_CXX_COMPILER_LAUNCHER ${_emcc_env})
set(CMAKE_C_LINKER_LAUNCHER ${_emcc_env})
set(CMAKE_CXX_LINKER_LAUNCHER ${_emcc_env})

if(DEFINED ENV{PURUMOKKA_WEB_DEPS})
  set(PURUMOKKA_WEB_DEPS "$ENV{PURUMOKKA_WEB_DEPS}")
else()
  get_filename_component(PURUMOKKA_WEB_DEPS
    "${CMAKE_CURRENT_LIST_DIR}/../build/web-deps/prefix" ABSOLUTE)
endif()
list(PREPEND CMAKE_FIND_ROOT_PATH "${PURUMOKKA_WEB_DEPS}")
set(ENV{PKG_CONFIG_LIBDIR} "${PURUMOKKA_WEB_DEPS}/lib/pkgconfig")
set(ENV{PKG_CONFIG_PATH} "")
