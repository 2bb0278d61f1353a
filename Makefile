# The two commands of the README, plus the sanitizer run and the benchmarks.
JOBS ?= $(shell nproc)

.PHONY: deps build demo test test-sanitize test-thread bench fuzz fuzz-smoke fuzz-build faults clean

deps:
	@scripts/install-deps

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

# A quiet build of the command-line host, its log in the file named by the argument.
define quiet_host_build
	@mkdir -p build
	@echo "Building the command-line host (log: $(1)) ..."
	@{ cmake --preset release && cmake --build --preset release -j $(JOBS) --target zorvic-host; } \
	  >$(1) 2>&1 || { tail -n 40 $(1); echo "The build failed; see $(1)"; exit 1; }
endef

# The demo: a quiet build of the command-line host (its log stays in build/), then its
# main job on the default model, or on MODEL=FILE; the menu commands also on host 22.
demo: deps
	$(call quiet_host_build,build/demo-build.log)
	@build/release/bin/zorvic-host $(if $(MODEL),--model "$(MODEL)",--demo)
	@$(if $(MODEL),true,build/release/bin/zorvic-host --demo --generate 8000)
	@$(if $(MODEL),true,build/release/bin/zorvic-host --commands --build zorvic_22_ch)

test: build
	ctest --preset release -j $(JOBS)

test-sanitize: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# The threaded tests under ThreadSanitizer, three times over, since a race shows only when
# the threads meet.
test-thread: deps
	cmake --preset thread >/dev/null
	cmake --build --preset thread -j $(JOBS)
	ctest --preset thread -j $(JOBS) --repeat until-fail:3

# Fuzzing: every harness of tests/fuzz for FUZZ_SECONDS seconds (a minute by default), JOBS
# harnesses at a time; the smoke run for CI is a few thousand inputs each.
FUZZ_SECONDS ?= 60
FUZZ_SMOKE_RUNS ?= 2000

# Refused before anything is built: the fuzzer takes 0 seconds for "no limit".
ifneq ($(filter fuzz,$(MAKECMDGOALS)),)
ifneq ($(shell [ "$(FUZZ_SECONDS)" -gt 0 ] 2>/dev/null && echo ok),ok)
$(error FUZZ_SECONDS must be a whole number of seconds, 1 or more (0 would fuzz without end))
endif
endif

fuzz-build: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	JOBS=$(JOBS) scripts/fuzz --seconds $(FUZZ_SECONDS)

fuzz-smoke: fuzz-build
	JOBS=$(JOBS) scripts/fuzz --runs $(FUZZ_SMOKE_RUNS)

# The fault campaign: the main job once per fault, each in its own process; one table.
# The build is quiet, as the demo's, with its log in build/.
faults: deps
	$(call quiet_host_build,build/faults-build.log)
	@JOBS=$(JOBS) scripts/faults

bench: build
	@for b in build/release/bin/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	rm -rf build
