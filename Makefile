# Thin wrapper around CMake; see README.md.
JOBS ?= $(shell nproc)

.PHONY: all build demo check bench fuzz clean deps

all: build

# Each job installs what it needs (scripts/install-deps): building needs only
# the compiler, CMake, Ninja and the libraries' headers; the tests, the
# benchmarks and the fuzzer bring their own tools.  `make deps` installs all.
deps:
	@scripts/install-deps all

build:
	@scripts/install-deps build
	@cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIN_TESTS=OFF >/dev/null
	@cmake --build build -j $(JOBS)

# The demo renders with Ghostscript and ImageMagick, on Xvfb without a display.
demo: build
	@scripts/install-deps check
	@scripts/demo

# The sanitizer build, with warnings as errors; every test runs once, so an
# intermittent failure shows.  Then every test once more under
# ThreadSanitizer, in a build of its own: nearly all of them read data or
# draw, which may start the crew's threads.
check:
	@scripts/install-deps check
	@cmake -S . -B build-check -G Ninja -DCMAKE_BUILD_TYPE=Debug -DVORLIN_SANITIZE=ON \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
	@cmake --build build-check -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  scripts/with-xvfb ctest --test-dir build-check --output-on-failure -j $(JOBS)
	@cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVORLIN_TSAN=ON \
	  -DCMAKE_COMPILE_WARNING_AS_ERROR=ON >/dev/null
	@cmake --build build-tsan -j $(JOBS)
	@TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1:suppressions=$(CURDIR)/tests/tsan.supp \
	  scripts/with-xvfb ctest --test-dir build-tsan --output-on-failure -j $(JOBS)

bench:
	@scripts/install-deps bench
	@scripts/bench

fuzz:
	@scripts/install-deps fuzz
	@scripts/fuzz

clean:
	rm -rf build build-check build-tsan build-bench build-fuzz build-debug build-release build-relwithdebinfo
