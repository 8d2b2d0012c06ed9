# Everything a fresh Debian machine needs: `make run` converts the example tape, `make test`
# builds and runs every test. Both install what is missing first (scripts/bootstrap).
BUILD ?= build
RELEASE := $(BUILD)/release
ASAN := $(BUILD)/asan
FUZZ := $(BUILD)/fuzz
JOBS ?= $(shell nproc)
# Seconds each fuzz target runs: FUZZ_SECONDS for `make fuzz`, FUZZ_TEST_SECONDS inside `make test`.
FUZZ_SECONDS ?= 60
FUZZ_TEST_SECONDS ?= 5

.PHONY: all bootstrap configure build web web-bench test test-sanitize fuzz fuzz-build run bench clean screenshot package

all: build

bootstrap:
	@scripts/bootstrap

configure: bootstrap
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(RELEASE) -j $(JOBS)

test: build web
	ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(FUZZ_TEST_SECONDS)
	$(MAKE) --no-print-directory test-sanitize

# The whole suite again under AddressSanitizer and UBSan, stopping at the first error.
test-sanitize: bootstrap
	cmake -S . -B $(ASAN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTALLOWIN_SANITIZE=ON -DTALLOWIN_BENCH=OFF
	cmake --build $(ASAN) -j $(JOBS)
	ASAN_OPTIONS=halt_on_error=1:abort_on_error=1:detect_leaks=1 \
	UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	ctest --test-dir $(ASAN) --output-on-failure -j $(JOBS)

# The libFuzzer targets, built with clang under ASan and UBSan: the engine and the app core only.
fuzz-build: bootstrap
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTALLOWIN_FUZZ=ON -DTALLOWIN_TESTS=OFF -DTALLOWIN_BENCH=OFF -DTALLOWIN_WINDOW=OFF
	cmake --build $(FUZZ) -j $(JOBS) --target tallowin_fuzzers

# Each target for FUZZ_SECONDS, from its seed corpus and what earlier runs found.
fuzz: fuzz-build
	fuzz/run $(FUZZ) $(FUZZ_SECONDS)

# Only the program, and the window module it depends on: no tests, benchmarks or fuzz targets.
run: configure
	cmake --build $(RELEASE) -j $(JOBS) --target tallowin
	scripts/run-example $(RELEASE)/bin/tallowin

bench: build
	@for b in $(RELEASE)/bin/*_bench; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD)

# Remakes docs/window.png under xvfb.
screenshot: build
	scripts/screenshot $(RELEASE)

compare: ; @scripts/bootstrap --bench && bench/compare

# The Debian package of the program and its window: $(RELEASE)/tallowin_<version>-1_<arch>.deb
package: configure
	cmake --build $(RELEASE) -j $(JOBS) --target tallowin tallowin_icon
	cd $(RELEASE) && cpack

# The browser page, built with Debian's emscripten into $(WEB): serve that folder as it is.
WEB := $(BUILD)/web
web: bootstrap
	NODE_PATH=/usr/share/nodejs emcmake cmake -S . -B $(BUILD)/web-build -G Ninja \
	  -DCMAKE_BUILD_TYPE=Release -DTALLOWIN_WEB_OUT=$(abspath $(WEB))
	NODE_PATH=/usr/share/nodejs cmake --build $(BUILD)/web-build -j $(JOBS) --target tallowin_page

# Decoding 30 minutes of 44.1 kHz 16-bit stereo in the page, in headless Chromium.
web-bench: build web
	/usr/bin/python3 web/bench/page_bench.py $(WEB) $(RELEASE) 5

# The page's engine alone under Node: the clean path from memory, first round and fastest.
.PHONY: web-engine-bench
web-engine-bench: web
	NODE_PATH=/usr/share/nodejs cmake --build $(BUILD)/web-build -j $(JOBS) --target tallowin_engine_bench
	node $(BUILD)/web-build/bin/engine_bench.js
