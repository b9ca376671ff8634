# Entry points. Every target installs what it needs first, so each works on a fresh machine.
BUILD_DIR    ?= build
BUILD_TYPE   ?= Release
FUZZ_SECONDS ?= 10
JOBS         ?= $(shell nproc)

.PHONY: all deps configure build demo test unit-test fuzz bench install clean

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

# Every test: each fuzzer briefly, then the unit, protocol and end-to-end tests through
# ctest, whose summary closes the output.
test: build
	fuzz/run.sh $(FUZZ_SECONDS)
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

unit-test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

fuzz: deps
	fuzz/run.sh $(FUZZ_SECONDS)

bench: build
	bench/run.sh $(BUILD_DIR)

# make install PREFIX=/opt/pravik
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD_DIR) build-fuzz
