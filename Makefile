# Entry points. Every target installs what it needs first, so each works on a fresh machine.
BUILD_DIR    ?= build
BUILD_TYPE   ?= Release
FUZZ_SECONDS ?= 60
FUZZ_JOBS    ?= 1
JOBS         ?= $(shell nproc)

.PHONY: all deps configure build demo test unit-test fuzz fuzz-replay sanitize bench install clean

all: build

deps:
	scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DPRAVIK_ASSERTIONS=ON -DPRAVIK_WERROR=ON

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The main job: the sample suite against the sample address book, with a private server,
# under the offscreen platform; the JUnit and HTML reports land in $(BUILD_DIR)/demo-results.
demo: build
	examples/run-demo.sh --no-build --build-dir $(BUILD_DIR)

# Every test: each fuzz target's corpus replayed once under the sanitizers (no mutation, so
# the outcome is the same on every run), then the unit, protocol and end-to-end tests
# through ctest, whose summary closes the output.
test: build fuzz-replay
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

unit-test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

fuzz-replay: deps
	fuzz/replay.sh

# Discovery fuzzing, outside CI: each target mutates its corpus for FUZZ_SECONDS seconds,
# FUZZ_JOBS targets at once; findings land in build-fuzz/artifacts/<target>/.
fuzz: deps
	FUZZ_JOBS=$(FUZZ_JOBS) fuzz/discover.sh $(FUZZ_SECONDS)

# Every ctest case in a build of the whole project with AddressSanitizer and
# UndefinedBehaviorSanitizer, in a folder of its own.
SANITIZE_BUILD_DIR ?= build-sanitize
sanitize: deps
	cmake -S . -B $(SANITIZE_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPRAVIK_ASSERTIONS=ON -DPRAVIK_WERROR=ON -DPRAVIK_SANITIZE=ON -DPRAVIK_BUILD_BENCH=OFF
	cmake --build $(SANITIZE_BUILD_DIR) -j $(JOBS)
	cd $(SANITIZE_BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

bench: build
	bench/run.sh $(BUILD_DIR)

# make install PREFIX=/opt/pravik
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR) build-fuzz $(SANITIZE_BUILD_DIR)
