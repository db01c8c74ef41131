# Thin wrapper over CMake and its presets (CMakePresets.json: release, asan,
# fuzz). `make run` and `make test` first install what is missing
# (scripts/setup.sh, Debian packages only), then configure and build.
# ZIVORNA_WERROR=ON (as .ci/run sets) turns every warning into an error.
BUILD_DIR   ?= build/release
ASAN_DIR    ?= build/asan
FUZZ_DIR    ?= build/fuzz
JOBS        ?= $(shell nproc)
CMAKE_FLAGS ?=
ARGS        ?=
ZIVORNA_WERROR ?= OFF
WERROR_FLAG  = -DZIVORNA_WERROR=$(ZIVORNA_WERROR)

.PHONY: all setup configure build run test test-unit test-asan fuzz bench install deb clean

all: build

setup:
	@bash scripts/setup.sh

configure: setup
	@cmake --preset release -B $(BUILD_DIR) $(WERROR_FLAG) $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

# Opens the window; without --server it serves its own lookup data.
run: build
	@bash scripts/run.sh $(BUILD_DIR) $(ARGS)

test: build
	@cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) --timeout 600

# The fast set alone: the tests labelled `unit` (in-process, no server, no
# display). The others are labelled `loopback` and `gui`.
test-unit: build
	@cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS) --timeout 600 -L unit

# The same tests under AddressSanitizer + UndefinedBehaviorSanitizer.
test-asan: setup
	@cmake --preset asan -B $(ASAN_DIR) $(WERROR_FLAG) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(ASAN_DIR) -j $(JOBS)
	@cd $(ASAN_DIR) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:strict_string_checks=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) --timeout 900

# libFuzzer targets under ASan+UBSan, each for FUZZ_SECONDS.
FUZZ_SECONDS ?= 60
fuzz: setup
	@cmake --preset fuzz -B $(FUZZ_DIR) $(WERROR_FLAG) >/dev/null
	@cmake --build $(FUZZ_DIR) -j $(JOBS) --target fuzz_all
	@bash scripts/fuzz.sh $(FUZZ_DIR) $(FUZZ_SECONDS)

bench: build
	@bash scripts/bench.sh $(BUILD_DIR)

# Builds and installs the release build under PREFIX (DESTDIR, when set, is
# put in front of every path, as for a staged installation). The installed
# programs find their data in PREFIX/share/zivorna; the service unit names
# PREFIX's programs and options file, hence the configure with PREFIX.
PREFIX ?= /usr/local
install: setup
	@cmake --preset release -B $(BUILD_DIR) $(WERROR_FLAG) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_DIR) -j $(JOBS)
	@cmake --install $(BUILD_DIR)

# The binary Debian package, built with debhelper in a copy of the source
# tree under build/deb and checked with lintian; the last line of output is
# the path of the .deb.
deb:
	@bash scripts/setup.sh --packaging
	@bash scripts/build_deb.sh build/deb

clean:
	rm -rf build
