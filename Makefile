# Thin wrapper over CMake: `make test`, `make analyser`, `make designer`.
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all configure test analyser designer clean

all: configure
	cmake --build $(BUILD) -j

configure:
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS) >/dev/null

test: all
	ctest --test-dir $(BUILD) --output-on-failure -j

analyser: all
	./$(BUILD)/circuit-analyser

designer: all
	./$(BUILD)/bandpass-designer

clean:
	rm -rf $(BUILD)
