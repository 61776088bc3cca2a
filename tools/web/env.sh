# What Debian's Emscripten needs in the environment here; sourced by the
# scripts that build for the browser.
# Debian's acorn, which emcc's JavaScript optimiser loads, is where a Node
# not from Debian does not look.
export NODE_PATH=/usr/share/nodejs
# Debian's Python, not one earlier on PATH (that one costs seconds a call).
export EMSDK_PYTHON=/usr/bin/python3
