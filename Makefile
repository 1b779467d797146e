# The two commands a fresh machine needs: `make run` and `make test`. `make run` installs only the
# Debian packages the viewer needs, builds the program alone (preset `viewer`) and starts it.
# `make test` installs everything else too, builds every target of PRESET and runs every test;
# PRESET=debug, PRESET=asan or PRESET=ci picks another build. `make package` builds the .deb,
# the same bytes from one commit wherever and whenever it is built.
PRESET ?= default
BUILD_DIR := build/$(PRESET)
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: run viewer test build configure package bench format format-check tidy clean

run: viewer
	build/viewer/src/orvinade

viewer:
	tools/install-deps viewer
	cmake --preset viewer
	cmake --build --preset viewer -j $(JOBS)

# CPack gives the members of the .deb the modes its own files get under the umask: fix it.
package:
	tools/install-deps package
	cmake --preset viewer
	cmake --build --preset viewer -j $(JOBS)
	umask 022 && cpack --preset viewer
	@ls build/viewer/orvinade_*.deb

test: build
	ctest --preset $(PRESET) -j $(JOBS)

build: configure
	cmake --build --preset $(PRESET) -j $(JOBS)

configure:
	tools/install-deps test
	cmake --preset $(PRESET)

# Benchmarks are not tests: run them on a quiet machine.
bench: PRESET = default
bench: build
	tools/run-benchmarks $(BUILD_DIR)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')

format-check:
	clang-format --dry-run -Werror $$(git ls-files '*.cpp' '*.hpp')

tidy: configure
	tools/run-clang-tidy $(BUILD_DIR)

clean:
	rm -rf build
