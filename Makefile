# The two commands a fresh machine needs: `make run` and `make test`. Each installs the Debian
# packages that are missing, configures and builds with a CMake preset, then starts the viewer or
# runs every test. PRESET=debug or PRESET=asan picks another build.
PRESET ?= default
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run test build configure deps bench format format-check tidy clean

run: build
	$(BUILD_DIR)/src/orvinade

test: build
	ctest --preset $(PRESET) -j $(JOBS)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

configure: deps
	cmake --preset $(PRESET)

deps:
	tools/install-deps

# Benchmarks are not tests: run them on a quiet machine. The whole-program one compares with
# ImageMagick's animate, which only it needs.
bench: PRESET = default
bench: build
	tools/install-deps imagemagick
	tools/run-benchmarks $(BUILD_DIR)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

format-check:
	clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.hpp')

tidy: configure
	tools/run-clang-tidy $(BUILD_DIR)

clean:
	rm -rf build
