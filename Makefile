# Thin wrapper over CMake: `make test`, `make analyser`, `make designer`,
# `make package`.
BUILD ?= build
CMAKE_FLAGS ?=

# Quiet: no directory chatter from the makes that CMake starts, no
# "Built target" lines; only what is compiled is shown.
MAKEFLAGS += --no-print-directory

.PHONY: all configure test analyser designer package clean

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

clean:
	rm -rf $(BUILD)
