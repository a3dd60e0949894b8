# The two commands of the README: `make demo` and `make test`.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
BUILD := build
ASAN_BUILD := build-asan
BENCH_BUILD := build-bench
FUZZ_BUILD := build-fuzz
WINDOWS_BUILD := build-windows
WINDOWS32_BUILD := build-windows32
MINGW64_CXX := x86_64-w64-mingw32-g++-posix
# libFuzzer with a compiler that has std::source_location (clang 15 or later).
FUZZ_CXX ?= clang++-16
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 20

.PHONY: all demo test test-normal test-asan fuzz fuzz-smoke fuzz-build bench install package clean \
	windows test-windows windows-package

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

demo: all
	GLYPHER_BIN=$(CURDIR)/$(BUILD)/glypher demo/run_demo.sh

test: test-normal test-asan fuzz-smoke test-windows

test-normal:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGLYPHER_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS; `make test` keeps them alive with a short run.
fuzz: fuzz-build
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-smoke: fuzz-build
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLYPHER_FUZZ=ON -DGLYPHER_TESTS=OFF
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# The drive walk against find, the whole run with a drive search, then a normal run against
# a one-byte write and a clock-mode run; figures in bench/README.md.
bench:
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLYPHER_BENCH=ON -DGLYPHER_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	python3 bench/attrib_bench.py --binary $(BENCH_BUILD)/bench/attrib_bench
	python3 bench/search_bench.py --program $(BENCH_BUILD)/glypher
	python3 bench/run_bench.py --program $(BENCH_BUILD)/glypher --minimal $(BENCH_BUILD)/bench/minimal_write --peak $(BENCH_BUILD)/bench/peak_memory

install: all
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX)

package: all
	cd $(BUILD) && cpack

# The Windows program, 64-bit with its tests and 32-bit for older systems (built and
# linked only: 32-bit wine is not installed here).
windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	cmake -S . -B $(WINDOWS32_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLYPHER_TESTS=OFF
	cmake --build $(WINDOWS32_BUILD) -j $(JOBS)

# The Windows tests under wine, in a prefix made for this run; skipped with the reason
# where there is no mingw-w64 compiler or wine cannot run. The terminal tests compare
# the screens with the Linux program's when it is built.
test-windows:
	@if command -v $(MINGW64_CXX) >/dev/null; then \
	  $(MAKE) windows && \
	  GLYPHER_LINUX_BIN=$(CURDIR)/$(BUILD)/glypher \
	    python3 tests/windows/wine_session.py -- ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS); \
	else \
	  echo "Windows tests skipped: $(MINGW64_CXX) is not installed (Debian package g++-mingw-w64-x86-64-posix)"; \
	fi

# glypher.exe with the README, the manual page as text and the LICENSE, in one zip.
windows-package: windows
	cmake --build $(WINDOWS_BUILD) --target windows_package

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(WINDOWS_BUILD) $(WINDOWS32_BUILD)
