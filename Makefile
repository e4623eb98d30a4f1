# Everyday commands. `make run` builds and starts the program; `make test` builds and runs
# every test. Both install what they need first (scripts/install-deps.sh).
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
CMAKE_CONFIGURE = cmake -S . -G Ninja -Wno-dev

.PHONY: all deps build run test test-default clean

all: build

deps:
	@scripts/install-deps.sh

build: deps
	@$(CMAKE_CONFIGURE) -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/window/Quillmere

test: deps
	@scripts/run-tests.sh

clean:
	rm -rf build build-*
