# make run   - install what is missing, build, run the console
# make test  - install what is missing, build, run every test
# make bench - build and run the benchmarks
BUILD ?= build
SANITIZE ?= OFF
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo

.PHONY: all deps configure build run test bench clean

all: build

deps:
	@scripts/deps.sh

configure: deps
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DFADERON_SANITIZE=$(SANITIZE) >/dev/null

build: configure
	@scripts/build.sh $(BUILD) $(JOBS)

run: build
	@scripts/run.sh $(BUILD)

test: build
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

bench: build
	@scripts/bench.sh $(BUILD)

clean:
	rm -rf $(BUILD)
