# make run   - install what is missing, build, run the console
# make test  - install what is missing, build, run every test
# make bench - build and run the benchmarks
# make fuzz  - build the fuzz targets with clang and run each FUZZ_SECONDS
BUILD ?= build
SANITIZE ?= OFF
JOBS ?= $(shell nproc)
BUILD_TYPE ?= RelWithDebInfo

FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 600

.PHONY: all deps configure build run test bench fuzz clean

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

fuzz: deps
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFADERON_FUZZ=ON >/dev/null
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzz_targets
	@scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD)
