# NORVE desktop shell. `make run` builds and starts NORVE; `make test` builds
# and runs every test. Both install what they need first.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: bootstrap configure build run test node-deps unit-asan unit-tsan bench soak format clean

bootstrap:
	@scripts/bootstrap

$(BUILD)/build.ninja: CMakeLists.txt | bootstrap
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: bootstrap $(BUILD)/build.ninja

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

run: build
	@scripts/with-display $(BUILD)/bin/norve

# The pinned TypeScript compiler that checks the page API's declarations.
node_modules/.package-lock.json: package.json package-lock.json | bootstrap
	@npm ci --no-audit --no-fund

node-deps: node_modules/.package-lock.json

test: build node-deps
	@cd $(BUILD) && ctest --output-on-failure -j 1
	@$(MAKE) --no-print-directory unit-asan
	@$(MAKE) --no-print-directory unit-tsan
	@$(MAKE) --no-print-directory fuzz-smoke

# The unit tests again, under AddressSanitizer and UndefinedBehaviorSanitizer
# (-O0, line tables only: enough for the reports, and much quicker to build).
unit-asan: bootstrap
	@cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DNORVE_GTK=OFF -DNORVE_SANITIZE=ON
	@cmake --build $(ASAN_BUILD) -j $(JOBS)
	@cd $(ASAN_BUILD) && ctest --output-on-failure -L unit -j $(JOBS)

# The unit tests again, under ThreadSanitizer (-O1, line tables only). A
# reported race fails its test at once; tests/unit/tsan.supp holds the few
# libstdc++ internals the sanitizer cannot see into.
TSAN_BUILD ?= build-tsan
unit-tsan: bootstrap
	@cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" -DNORVE_GTK=OFF -DNORVE_TSAN=ON
	@cmake --build $(TSAN_BUILD) -j $(JOBS)
	@cd $(TSAN_BUILD) && ctest --output-on-failure -L unit -j $(JOBS)

# The libFuzzer programs of fuzz/ (clang; the core layers instrumented with
# AddressSanitizer, UndefinedBehaviorSanitizer and coverage).
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
.PHONY: fuzz-build fuzz fuzz-smoke

fuzz-build: bootstrap
	@CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG=-g1 -DNORVE_GTK=OFF -DNORVE_FUZZ=ON
	@cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

# Each fuzzer for FUZZ_SECONDS on a scratch copy of its seed corpus (not part
# of `make test`).
fuzz: fuzz-build
	@scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Part of `make test`: the seed corpus and a few thousand inputs per fuzzer,
# at most 3 s each, with a fixed seed.
fuzz-smoke: fuzz-build
	@scripts/run-fuzzers $(FUZZ_BUILD) 3 5000

# Benchmarks (not part of `make test`): the call path without the engine,
# then the page-driven comparison of norve-dev with the engine's floor.
BENCH_BUILD ?= build-bench
bench: bootstrap
	@cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DNORVE_BENCH=ON
	@cmake --build $(BENCH_BUILD) -j $(JOBS) --target norve-dev raw-host call_path_bench
	@$(BENCH_BUILD)/bin/call_path_bench
	@python3 bench/ipc/run.py --product $(BENCH_BUILD)/bin/norve-dev --floor $(BENCH_BUILD)/bin/raw-host --out $(BENCH_BUILD)/bench-ipc.jsonl

# Soak run (not part of `make test`): norve-dev on a busy page that reloads
# itself, for SOAK_MINUTES minutes; prints calls, errors, reloads and the
# memory growth of the host and its engine processes.
SOAK_MINUTES ?= 10
soak: configure
	@cmake --build $(BUILD) -j $(JOBS) --target norve-dev
	@python3 bench/soak/run.py --binary $(BUILD)/bin/norve-dev --minutes $(SOAK_MINUTES) --out $(BUILD)/soak.jsonl

format:
	@git ls-files '*.cpp' '*.hpp' | xargs clang-format -i

clean:
	@rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(FUZZ_BUILD)
