# The two commands of the README: `make demo` and `make test`. Each first installs
# the Debian packages it needs that are missing (tools/install-deps).
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
# The program as it is shipped (make demo, install, package) builds in BUILD; the
# checked builds of the tests, with warnings as errors, each in a directory of its own,
# so that neither build's settings carry over into the other's.
BUILD := build
CHECK_BUILD := build-check
ASAN_BUILD := build-asan
BENCH_BUILD := build-bench
FUZZ_BUILD := build-fuzz
WINDOWS_BUILD := build-windows
WINDOWS32_BUILD := build-windows32
DOS_BUILD := build-dos
MINGW64_CXX := x86_64-w64-mingw32-g++-posix
# The Linux program for ARM boards, cross-built with Debian's compilers: arm64 for a
# 64-bit system (Raspberry Pi 3 and later), armhf for a 32-bit one; run under qemu's
# user mode by the tests. Each has the build of its package (build-arm64) and the
# checked build of its tests (build-arm64-check).
TOOLCHAIN_arm64 := cmake/linux-aarch64.cmake
TOOLCHAIN_armhf := cmake/linux-armhf.cmake
CROSS_CXX_arm64 := aarch64-linux-gnu-g++
CROSS_CXX_armhf := arm-linux-gnueabihf-g++
QEMU_arm64 := qemu-aarch64
QEMU_armhf := qemu-arm
QEMU_ROOT_arm64 := /usr/aarch64-linux-gnu
RESULTS := build-results
# libFuzzer with a compiler that has std::source_location (clang 15 or later).
FUZZ_CXX ?= clang++-16
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_SECONDS ?= 20
# Warnings are errors in the test builds only, never in a packager's build.
CHECKED := -DCMAKE_COMPILE_WARNING_AS_ERROR=ON
# Set to 1 to skip tools/install-deps (for instance on a machine without apt).
NO_INSTALL ?=

# The legs of `make test`, in order; each runs even when one before it failed, and the
# summary at the end counts them all. A new leg (the Windows build under wine, say) is
# a target of its own, added to this list; when it runs
# ctest with --output-junit $(CURDIR)/$(RESULTS)/<leg>.xml, the summary counts its
# tests one by one and lists its skips.
TEST_LEGS := test-normal test-asan fuzz-smoke test-clone test-windows test-dos test-arm64 test-armhf

.PHONY: all program demo check check-build test $(TEST_LEGS) deps-demo deps-check deps-test deps-bench deps-package deps-pictures \
        deps-windows deps-dos deps-arm fuzz fuzz-build faults bench bench-windows bench-arm64 build-types pictures install package clean \
        windows windows-package dos dos-package bench-dos package-arm64 package-armhf

all: program

deps-demo deps-check deps-test deps-bench deps-package deps-pictures deps-windows deps-dos deps-arm: deps-%:
	@[ -n "$(NO_INSTALL)" ] || tools/install-deps $*

# The program alone: no GoogleTest, Python or fuzz compiler needed.
program: deps-demo
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF
	cmake --build $(BUILD) -j $(JOBS) --target glypher

demo: program
	GLYPHER_BIN=$(CURDIR)/$(BUILD)/glypher demo/run_demo.sh

test: deps-test
	@rm -rf $(RESULTS) && mkdir -p $(RESULTS)
	@failed=0; for leg in $(TEST_LEGS); do \
	    if $(MAKE) --no-print-directory $$leg; then echo "$$leg passed" >> $(RESULTS)/legs; \
	    else echo "$$leg failed" >> $(RESULTS)/legs; failed=1; fi; \
	done; \
	python3 tools/test_summary.py $(RESULTS); \
	exit $$failed

# ctest, with each test's whole output kept in a JUnit file for the summary. A test
# that runs jobs of its own (the fault sample) takes as many as make was given.
CTEST_FLAGS = --output-on-failure -j $(JOBS) --test-output-size-passed 1000000 --test-output-size-failed 1000000
CTEST = GLYPHER_JOBS=$(JOBS) ctest

check-build:
	cmake -S . -B $(CHECK_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON $(CHECKED)
	cmake --build $(CHECK_BUILD) -j $(JOBS)

# The quick loop of daily work: the normal build's unit, end-to-end and terminal tests,
# without those labelled make-test-only (the package, the build policy, the install
# and valgrind), which `make test` runs.
check: deps-check check-build
	$(CTEST) --test-dir $(CHECK_BUILD) $(CTEST_FLAGS) -LE make-test-only

test-normal: check-build
	@mkdir -p $(RESULTS)
	$(CTEST) --test-dir $(CHECK_BUILD) $(CTEST_FLAGS) --output-junit $(CURDIR)/$(RESULTS)/normal.xml

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DGLYPHER_SANITIZE=ON -DBUILD_TESTING=ON $(CHECKED)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	@mkdir -p $(RESULTS)
	$(CTEST) --test-dir $(ASAN_BUILD) $(CTEST_FLAGS) --output-junit $(CURDIR)/$(RESULTS)/asan.xml

# A clone of the committed HEAD, alone in a scratch directory: `make demo`, a Release
# build and its tests there, and the same error report from both builds.
test-clone:
	@mkdir -p $(RESULTS)
	tools/clone-test $(CURDIR)/$(CHECK_BUILD)/glypher $(CURDIR)/$(RESULTS)/clone.xml

# The Windows programs, 32-bit (for 32-bit Windows and XP) and 64-bit, each with its
# unit tests; the 64-bit build runs the wine tests for both and makes the zip.
windows: deps-windows
	cmake -S . -B $(WINDOWS32_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON $(CHECKED)
	cmake --build $(WINDOWS32_BUILD) -j $(JOBS)
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON \
	    -DGLYPHER_WINDOWS32_BUILD=$(CURDIR)/$(WINDOWS32_BUILD) $(CHECKED)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Windows tests of both programs under wine, in a prefix made for this run; skipped
# with the reason where there is no mingw-w64 compiler or wine cannot run, and the
# 32-bit ones where wine cannot run 32-bit programs. The terminal tests and the shared
# case table compare with the Linux program when it is built.
test-windows:
	@mkdir -p $(RESULTS)
	@if command -v $(MINGW64_CXX) >/dev/null || [ -z "$(NO_INSTALL)" ]; then \
	  $(MAKE) --no-print-directory windows-package && \
	  GLYPHER_LINUX_BIN=$(CURDIR)/$(CHECK_BUILD)/glypher python3 tests/windows/wine_session.py \
	    --skipped-file $(CURDIR)/$(RESULTS)/test-windows.skipped -- \
	    ctest --test-dir $(WINDOWS_BUILD) $(CTEST_FLAGS) --output-junit $(CURDIR)/$(RESULTS)/test-windows.xml; \
	else \
	  echo "$(MINGW64_CXX) is not installed (Debian package g++-mingw-w64-x86-64-posix)" \
	    | tee $(RESULTS)/test-windows.skipped | sed 's/^/Windows tests skipped: /'; \
	fi

# The ARM programs' tests under qemu's user mode (no binfmt registration): the unit
# tests through CMake's emulator, the end-to-end and terminal suites and the shared
# case table through a wrapper that runs the program under qemu with the target's C
# library (cmake/emulated_tests.cmake), and random setups run by both this program and
# the host's (the checked build's), which must give the same bytes. What cannot be tried
# under qemu skips with the reason; the fault-injection sample is the host build's alone. Skipped with the reason
# where the cross compiler or qemu is missing (with NO_INSTALL=1) or qemu cannot run.
test-arm64 test-armhf: test-%:
	@mkdir -p $(RESULTS)
	@missing=; for tool in $(CROSS_CXX_$*) $(QEMU_$*); do command -v $$tool >/dev/null || missing="$$missing $$tool"; done; \
	if [ -n "$$missing" ] && [ -n "$(NO_INSTALL)" ]; then \
	  echo "not installed:$$missing (Debian packages g++-$(patsubst %-g++,%,$(CROSS_CXX_$*)) and qemu-user)" \
	    | tee $(RESULTS)/test-$*.skipped | sed 's/^/$* tests skipped: /'; \
	else \
	  $(MAKE) --no-print-directory deps-test && $(MAKE) --no-print-directory check-build && \
	  cmake -S . -B build-$*-check -DCMAKE_TOOLCHAIN_FILE=$(TOOLCHAIN_$*) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=ON $(CHECKED) && \
	  cmake --build build-$*-check -j $(JOBS) && \
	  if ! probe=$$(build-$*-check/glypher-emulated --version 2>&1 </dev/null); then \
	    echo "$(QEMU_$*) cannot run the program here: $$(echo "$$probe" | tail -1)" \
	      | tee $(RESULTS)/test-$*.skipped | sed 's/^/$* tests skipped: /'; \
	  else \
	    GLYPHER_HOST_BIN=$(CURDIR)/$(CHECK_BUILD)/glypher \
	      ctest --test-dir build-$*-check $(CTEST_FLAGS) --output-junit $(CURDIR)/$(RESULTS)/test-$*.xml; \
	  fi; \
	fi

# The Debian packages for ARM boards: build-arm64/glypher_1.10_arm64.deb and
# build-armhf/glypher_1.10_armhf.deb, built as `make package` builds the amd64 one.
package-arm64 package-armhf: package-%: deps-arm
	cmake -S . -B build-$* -DCMAKE_TOOLCHAIN_FILE=$(TOOLCHAIN_$*) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBUILD_TESTING=OFF \
	    -DCMAKE_COMPILE_WARNING_AS_ERROR=OFF
	cmake --build build-$* -j $(JOBS) --target glypher
	cd build-$* && cpack

# Both programs with the README for Windows, the manual page as text and the LICENSE, in one zip.
windows-package: windows
	cmake --build $(WINDOWS_BUILD) --target windows_package

# The DOS program, build-dos/GLYPHER.EXE: the same libraries built by Debian's GCC in its
# 16-bit mode for a 386, with the DOS platform (src/platform/dos), and its DOSBox tests,
# which compare the screens with the Linux program of the checked build.
dos: deps-dos
	cmake -S . -B $(DOS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/dos-16bit.cmake -DCMAKE_BUILD_TYPE=MinSizeRel -DBUILD_TESTING=ON \
	    -DGLYPHER_LINUX_BIN=$(CURDIR)/$(CHECK_BUILD)/glypher
	cmake --build $(DOS_BUILD) -j $(JOBS)

# The program, README.TXT for DOS sysops, the manual as GLYPHER.TXT and an example
# GLYPHER.CTL in code page 437: build-dos/glypher-<version>-dos.zip.
dos-package: dos
	cmake --build $(DOS_BUILD) --target dos_package

# The DOS tests inside DOSBox, headless (tests/dos); skipped with the reason where dosbox
# is missing. The screen tests compare with the Linux program of the checked build.
test-dos: check-build
	@mkdir -p $(RESULTS)
	@if command -v dosbox >/dev/null || [ -z "$(NO_INSTALL)" ]; then \
	  $(MAKE) --no-print-directory dos-package && \
	  ctest --test-dir $(DOS_BUILD) $(CTEST_FLAGS) --output-junit $(CURDIR)/$(RESULTS)/test-dos.xml; \
	else \
	  echo "dosbox is not installed (Debian package dosbox)" \
	    | tee $(RESULTS)/test-dos.skipped | sed 's/^/DOS tests skipped: /'; \
	fi

# Each fuzz target for FUZZ_SECONDS; `make test` keeps them alive with a short run.
fuzz: fuzz-build
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

fuzz-smoke: fuzz-build
	fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SMOKE_SECONDS)

fuzz-build:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_CXX_COMPILER=$(FUZZ_CXX) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLYPHER_FUZZ=ON -DBUILD_TESTING=OFF $(CHECKED)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Every point of the fault-injection suite (tests/faults/README.md): the Nth call of each
# kind failing with each errno it can give, over whole runs of every kind; `make test`
# runs a fixed sample of them.
faults: deps-test check-build
	python3 tests/faults/run_faults.py --program $(CHECK_BUILD)/glypher \
	    --preload $(CHECK_BUILD)/tests/faults/glypher_fault_preload.so --jobs $(JOBS)

# Every build type with GCC and with clang 16, warnings as errors, each with its unit
# tests. Not part of `make test` (ten whole builds); run it after changing the build.
build-types: deps-test
	tools/build-types

# The drive walk against find, then against the floor walker, find and ripgrep on five tree
# shapes (BENCH_LARGE=1 adds the 2,000,000-file tree, built once in build-bench/walk-trees,
# warm and cold),
# the whole run with a drive search, then a normal run against a one-byte write and a
# clock-mode run, then the Windows walk under wine and the arm64 program under qemu;
# figures in bench/README.md. Installs what the Linux benchmarks need (ripgrep among it,
# so that the cold runs are never compared with nothing).
bench: deps-bench
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGLYPHER_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	python3 bench/attrib_bench.py --binary $(BENCH_BUILD)/bench/attrib_bench
	python3 bench/walk_bench.py --binary $(BENCH_BUILD)/bench/attrib_bench --floor $(BENCH_BUILD)/bench/floor_walk \
	    --peak $(BENCH_BUILD)/bench/peak_memory --trees $(BENCH_BUILD)/walk-trees $(if $(BENCH_LARGE),--shapes small,balanced,skewed,deep,wide,large --cold-large)
	python3 bench/search_bench.py --program $(BENCH_BUILD)/glypher --floor $(BENCH_BUILD)/bench/floor_walk
	python3 bench/run_bench.py --program $(BENCH_BUILD)/glypher --minimal $(BENCH_BUILD)/bench/minimal_write --peak $(BENCH_BUILD)/bench/peak_memory
	@if command -v $(MINGW64_CXX) >/dev/null; then $(MAKE) --no-print-directory bench-windows; \
	else echo "Windows walk benchmark skipped: $(MINGW64_CXX) is not installed"; fi
	@if command -v dosbox >/dev/null; then $(MAKE) --no-print-directory bench-dos; \
	else echo "DOS benchmark skipped: dosbox is not installed"; fi
	@if command -v $(CROSS_CXX_arm64) >/dev/null && command -v $(QEMU_arm64) >/dev/null; then \
	  $(MAKE) --no-print-directory bench-arm64; \
	else echo "arm64 benchmark skipped: $(CROSS_CXX_arm64) or $(QEMU_arm64) is not installed"; fi

# The DOS program's size and a run inside DOSBox against a minimal DOS program (bench/README.md).
bench-dos: dos
	python3 bench/dos_bench.py --program $(DOS_BUILD)/GLYPHER.EXE --minimal $(DOS_BUILD)/MINIMAL.COM \
	    --trace $(DOS_BUILD)/TRACE.COM

# The arm64 program under qemu against the same yardsticks built for arm64, run the same
# way: the normal run against minimal_write, the run with a drive search against the
# floor walker. Only the ratios mean anything under the emulator (bench/README.md).
bench-arm64:
	cmake -S . -B build-bench-arm64 -DCMAKE_TOOLCHAIN_FILE=$(TOOLCHAIN_arm64) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DGLYPHER_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build build-bench-arm64 -j $(JOBS)
	python3 bench/search_bench.py --program build-bench-arm64/glypher --floor build-bench-arm64/bench/floor_walk \
	    --emulator "$(QEMU_arm64) -L $(QEMU_ROOT_arm64)"
	python3 bench/run_bench.py --program build-bench-arm64/glypher --minimal build-bench-arm64/bench/minimal_write \
	    --emulator "$(QEMU_arm64) -L $(QEMU_ROOT_arm64)" --rounds 100

# The Windows program's drive walk under wine against cmd /c dir /s /b (bench/README.md).
bench-windows: windows
	python3 tests/windows/wine_session.py -- python3 bench/windows_walk_bench.py --program $(WINDOWS_BUILD)/glypher.exe \
	    --launcher $(WINDOWS_BUILD)/glypher_launch.exe --tree $(CURDIR)/$(BENCH_BUILD)/wine-tree

# The README's screen pictures, drawn by the real program in an 80x25 tmux pane.
pictures: program deps-pictures
	python3 tools/screenshots.py --program $(BUILD)/glypher --output doc

# The manual page and the changelog are compressed by their own target, which the
# program's build alone leaves out.
install: program
	cmake --build $(BUILD) -j $(JOBS) --target glypher_documents
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --prefix $(PREFIX) --strip

package: program deps-package
	cd $(BUILD) && cpack

clean:
	rm -rf $(BUILD) $(CHECK_BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD) $(RESULTS) build-types \
	    $(WINDOWS_BUILD) $(WINDOWS32_BUILD) $(DOS_BUILD) build-arm64 build-armhf build-arm64-check build-armhf-check \
	    build-bench-arm64
