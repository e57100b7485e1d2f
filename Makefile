# Thin wrapper over CMake: `make test`, `make analyser`, `make designer`,
# `make package`, `make web`.
BUILD ?= build
CMAKE_FLAGS ?=

# Quiet: no directory chatter from the makes that CMake starts, no
# "Built target" lines; only what is compiled is shown.
MAKEFLAGS += --no-print-directory

.PHONY: all configure test analyser designer package web clean

all: configure
	@cmake --build $(BUILD) -j

configure:
	@cmake -S . -B $(BUILD) -DCMAKE_TARGET_MESSAGES=OFF $(CMAKE_FLAGS) >/dev/null

test: configure
	$(if $(shell grep -x 'HAVE_GTEST:INTERNAL=ON' $(BUILD)/CMakeCache.txt),,$(error The tests need GoogleTest: on Debian, apt-get install libgtest-dev libgmock-dev))
	@cmake --build $(BUILD) -j
	@ctest --test-dir $(BUILD) --output-on-failure -j

# Each program builds only itself (not the tests) before it starts.
analyser: configure
	@cmake --build $(BUILD) --target circuit-analyser -j
	@./$(BUILD)/circuit-analyser

designer: configure
	@cmake --build $(BUILD) --target bandpass-designer -j
	@./$(BUILD)/bandpass-designer

# A Debian package of both programs, their manual pages and the examples.
package: configure
	@cmake --build $(BUILD) --target circuit-analyser bandpass-designer -j
	@cd $(BUILD) && cpack -G DEB

# The designer as a web page, in $(BUILD)/web: emscripten (Debian's, which
# finds its JavaScript modules through NODE_PATH when another node is first
# on PATH) compiles it in a build folder of its own.
WEB_NODE_PATH := $(if $(wildcard /usr/share/nodejs),/usr/share/nodejs$(if $(NODE_PATH),:$(NODE_PATH)),$(NODE_PATH))
web:
	$(if $(shell command -v emcmake),,$(error The page needs emscripten: on Debian, apt-get install emscripten))
	@mkdir -p $(BUILD)/web-wasm
	@NODE_PATH=$(WEB_NODE_PATH) emcmake cmake -S . -B $(BUILD)/web-wasm -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_TARGET_MESSAGES=OFF $(CMAKE_FLAGS) >$(BUILD)/web-wasm/configure.log 2>&1 \
	  || { cat $(BUILD)/web-wasm/configure.log; exit 1; }
	@NODE_PATH=$(WEB_NODE_PATH) cmake --build $(BUILD)/web-wasm --target bandpass-designer-web -j
	@mkdir -p $(BUILD)/web
	@cp $(BUILD)/web-wasm/page/bandpass-designer.html $(BUILD)/web-wasm/page/bandpass-designer.js $(BUILD)/web/
	@echo "$(BUILD)/web/bandpass-designer.html"

clean:
	rm -rf $(BUILD)
