# The two commands of the README: `make demo` and `make test`.
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
BUILD := build
ASAN_BUILD := build-asan
BENCH_BUILD := build-bench
FUZZ_BUILD := build-fuzz
PORTABLE_BUILD := build-portable
# libFuzzer with a compiler that has std::source_location (clang 15 or later).
FUZZ_CXX ?= clang++-16
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 20

.PHONY: all demo test test-normal test-asan test-portable fuzz fuzz-smoke fuzz-build bench install package clean

all:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

demo: all
	GLYPHER_BIN=$(CURDIR)/$(BUILD)/glypher demo/run_demo.sh

test: test-normal test-asan test-portable fuzz-smoke

test-normal:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGLYPHER_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

# The drive walk with the portable directory reader (readdir), which other systems
# use: its tests and the platform contract test, so that it is kept working here too.
test-portable:
	cmake -S . -B $(PORTABLE_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLYPHER_PORTABLE_DIRECTORY_READER=ON
	cmake --build $(PORTABLE_BUILD) -j $(JOBS) --target glypher_tests
	$(PORTABLE_BUILD)/glypher_tests --gtest_filter='DriveWalkTest.*:DirectoryReaderTest.*:MountPointsTest.*:PlatformContract.*'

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

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(PORTABLE_BUILD)
