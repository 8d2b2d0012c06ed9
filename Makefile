# Everything a fresh Debian machine needs: `make run` converts the example tape, `make test`
# builds and runs every test. Both install what is missing first (scripts/bootstrap).
BUILD ?= build
RELEASE := $(BUILD)/release
JOBS ?= $(shell nproc)

.PHONY: all bootstrap build test run bench clean

all: build

bootstrap:
	@scripts/bootstrap

build: bootstrap
	cmake -S . -B $(RELEASE) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE) -j $(JOBS)

test: build
	ctest --test-dir $(RELEASE) --output-on-failure -j $(JOBS)

run: build
	scripts/run-example $(RELEASE)/bin/tallowin

bench: build
	@for b in $(RELEASE)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD)
