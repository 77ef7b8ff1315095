# The two commands: `make demo` and `make test`. Both install what is missing first.
SHELL := /bin/bash
JOBS ?= $(shell nproc)
# Tests run four to a core: the end-to-end tests spend their time waiting on a journey played in
# real time (about twenty seconds of wall clock for each second of processor), so one to a core left
# the cores idle.
TEST_JOBS ?= $(shell echo $$(( 4 * $(JOBS) )))
PACKAGES := g++ cmake ninja-build pkg-config qt6-base-dev qt6-multimedia-dev libsndfile1-dev \
            fonts-dejavu-core fonts-liberation2 libgtest-dev libgmock-dev libbenchmark-dev \
            gpsd gpsd-clients \
            libosmium2-dev libprotozero-dev libexpat1-dev libbz2-dev zlib1g-dev osmium-tool \
            xvfb openbox x11-utils
FUZZ_PACKAGES := clang libclang-rt-14-dev
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# make install PREFIX=/usr DESTDIR=/tmp/stage: the program, its tools, the demo drive, the menu
# entry and the icon, under DESTDIR/PREFIX.
PREFIX ?= /usr/local
DESTDIR ?=

.PHONY: deps build install test test-plain test-asan test-tsan test-tsan-some demo demo-data bench fuzz fuzz-run fuzz-smoke soak clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -qq && DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -qq $$missing; \
	fi

build: deps
	cmake --preset default >/dev/null
	cmake --build --preset default -j $(JOBS)

install: build
	DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

test-plain: build
	ctest --preset default -j $(TEST_JOBS)

test-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(TEST_JOBS)

test: test-plain test-asan

TSAN_ENV := TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 report_thread_leaks=0 suppressions=$(CURDIR)/tests/tsan.supp"

test-tsan: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS)
	# File / Exit ends the program at once, leaving workers that finished unjoined: no leak.
	$(TSAN_ENV) ctest --preset tsan -j $(JOBS)

# The thread sanitizer over the tests of some folders only (CI's share of it): make test-tsan-some
# TSAN_FOLDERS="gps mapdraw shell e2e".
TSAN_FOLDERS ?= gps mapdraw shell
empty :=
space := $(empty) $(empty)
test-tsan-some: deps
	cmake --preset tsan >/dev/null
	cmake --build --preset tsan -j $(JOBS) --target $(addprefix tests_,$(TSAN_FOLDERS))
	$(TSAN_ENV) ctest --preset tsan -j $(JOBS) -L '^($(subst $(space),|,$(strip $(TSAN_FOLDERS))))$$'

# make demo JOURNEY=overview: the I-81 journey on the 2000K overview instead of the Concord tour.
JOURNEY ?= concord
demo: build
	JOURNEY=$(JOURNEY) tools/run_demo.sh

# Rebuilds the demo drive data/demo from its public sources (see data/demo/SOURCES.md).
demo-data: deps
	cmake --preset default >/dev/null
	JOBS=$(JOBS) tools/make_demo_data/make_demo_data.sh

bench: build
	@for b in build/bench/*_bench; do [ -x "$$b" ] && "$$b"; done

fuzz:
	@missing=$$(for p in $(FUZZ_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then $(SUDO) apt-get update -qq && $(SUDO) apt-get install -y -qq $$missing; fi
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUENDREL_FUZZ=ON -DQUENDREL_BENCH=OFF >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target fuzz_targets

# make fuzz-run SECONDS=N: every fuzz target for N seconds, one after the other; prints
# executions, rate and findings, and fails on a finding (tests/fuzz/README.md).
SECONDS ?= 60
fuzz-run: fuzz
	tests/fuzz/run_fuzz.sh $(SECONDS) build-fuzz

# The short run CI can afford: 20 seconds a target, as many side by side as there are cores.
fuzz-smoke:
	$(MAKE) fuzz-run SECONDS=20 FUZZ_JOBS=$(JOBS)

# make soak MINUTES=N: a long generated journey through the AddressSanitizer build, its resident size
# sampled every 30 s; fails on a sanitizer report, a stuck drawing or growth (tests/soak/soak.sh).
MINUTES ?= 120
soak: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS) --target quendrel nmea_replay
	tests/soak/soak.sh $(MINUTES) build-asan

clean:
	rm -rf build build-asan build-tsan build-fuzz
