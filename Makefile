# Everyday commands. `make run` builds and starts the program; `make test` builds and runs
# every test. Both install what they need first (scripts/install-deps.sh).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_CONFIGURE = cmake -S . -G Ninja -Wno-dev

.PHONY: all deps build run test tidy package windows reproducible clean bench

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@$(CMAKE_CONFIGURE) -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/program/Quillmere

test: deps
	@scripts/run-tests.sh

# clang-tidy over the core and the window, as make test runs it (scripts/tidy.py).
tidy: build
	@scripts/tidy.py $(BUILD_DIR)

# The build packed as a Debian package (the binary is stripped); prints the package's path.
package: build
	@cpack --config $(BUILD_DIR)/CPackConfig.cmake -B $(BUILD_DIR)/package >/dev/null
	@realpath $(BUILD_DIR)/package/*.deb

# Quillmere.exe for 64-bit Windows, its installer, its portable zip and the source archive
# that goes with them (ours and Qt's) in build-windows/ (the first run also builds Qt for
# Windows, about 20 to 40 minutes); prints the paths of all four.
windows: deps
	@scripts/build-windows.sh --release build-windows -DQUILLMERE_TESTS=OFF

# Two clones of the commit built one after the other, and the program once more from the
# source archive: the Windows release and the Debian package must be the same bytes each time
# (scripts/reproducible.sh, about 10 minutes once Qt for Windows is built).
reproducible: deps
	@scripts/reproducible.sh

# The benchmark in a release build (bench/README.md): the programs as users run them, measured
# from outside beside rsyslogd and the plain receive loops; one table, about 25 minutes; fails
# when a run fails. BENCH_ARGS (or PROGRAM_BENCH_ARGS) e.g. --quick, --repeats 5 or
# --install-rsyslog; BENCH_WINDOWS=1 adds Quillmere.exe and the Windows ceiling under Wine.
bench: deps
	@$(CMAKE_CONFIGURE) -B build-bench -DCMAKE_BUILD_TYPE=Release -DQUILLMERE_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS) --target bench_programs Quillmere
	@$(if $(BENCH_WINDOWS),scripts/build-windows.sh build-windows -DQUILLMERE_TESTS=OFF >/dev/null)
	@bench/run-program-bench.sh $(BENCH_ARGS) $(PROGRAM_BENCH_ARGS) $(if $(BENCH_WINDOWS),--windows build-windows)

clean:
	rm -rf build build-*
