# The two commands of the README, plus the sanitizer run and the benchmarks.
JOBS ?= $(shell nproc)

.PHONY: deps build demo test test-sanitize test-thread bench clean

deps:
	@scripts/install-deps

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

demo: build
	build/release/bin/zorvic-host --demo

test: build
	ctest --preset release -j $(JOBS)

test-sanitize: deps
	cmake --preset sanitize >/dev/null
	cmake --build --preset sanitize -j $(JOBS)
	ctest --preset sanitize -j $(JOBS)

# The threaded tests under ThreadSanitizer.
test-thread: deps
	cmake --preset thread >/dev/null
	cmake --build --preset thread -j $(JOBS)
	ctest --preset thread -j $(JOBS)

bench: build
	@for b in build/release/bin/bench_*; do [ -x "$$b" ] && "$$b" || exit 1; done

clean:
	rm -rf build
