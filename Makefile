# The two everyday commands: `make run` and `make test`.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
SCRATCH ?= $(or $(TMPDIR),/tmp)/brisquen-example
PREFIX  ?= /usr/local

.PHONY: all build run test install sanitize fuzz bench clean windows test-windows dist-windows

all: build

build:
	@cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Runs the program on the example board in a scratch folder outside the tree.
run: build
	@rm -rf "$(SCRATCH)" && mkdir -p "$(SCRATCH)"
	@cp examples/board.cfg examples/callers.log "$(SCRATCH)/"
	@cd "$(SCRATCH)" && "$(CURDIR)/$(BUILD)/brisquen" board.cfg
	@echo
	@echo "Bulletins written to $(SCRATCH)/lastcall.txt and $(SCRATCH)/lastcall.ans"

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

install: build
	@cmake --install $(BUILD) --prefix "$(PREFIX)"

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	@cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ -DBRISQUEN_SANITIZE=ON >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS (default 60).
FUZZ_SECONDS ?= 60
fuzz:
	@cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ -DBRISQUEN_FUZZ=ON -DBRISQUEN_TESTS=OFF >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@bash fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

bench:
	@cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DBRISQUEN_BENCH=ON -DBRISQUEN_TESTS=OFF >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@bash bench/run.sh build-bench

# The native 64-bit Windows program, cross-built with mingw-w64, and its tests
# run under Wine.
WINDOWS_BUILD ?= build-windows
VERSION := $(shell grep -m1 -o 'project.brisquen VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
windows:
	@cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

test-windows: build windows
	@JOBS=$(JOBS) bash tests/windows/run.sh $(WINDOWS_BUILD) $(BUILD)/brisquen

# brisquen-VERSION-win64.zip: the program, the example board, and the Windows
# README in Windows text form.
dist-windows: windows
	@rm -rf $(WINDOWS_BUILD)/dist && mkdir -p $(WINDOWS_BUILD)/dist/brisquen-$(VERSION)/example
	@x86_64-w64-mingw32-strip -o $(WINDOWS_BUILD)/dist/brisquen-$(VERSION)/brisquen.exe $(WINDOWS_BUILD)/brisquen.exe
	@cp examples/board.cfg examples/callers.log $(WINDOWS_BUILD)/dist/brisquen-$(VERSION)/example/
	@sed 's/$$/\r/' docs/README-windows.txt > $(WINDOWS_BUILD)/dist/brisquen-$(VERSION)/README.txt
	@sed 's/$$/\r/' LICENSE > $(WINDOWS_BUILD)/dist/brisquen-$(VERSION)/LICENSE.txt 2>/dev/null || rm -f $(WINDOWS_BUILD)/dist/brisquen-$(VERSION)/LICENSE.txt
	@cd $(WINDOWS_BUILD)/dist && cmake -E tar cf ../../brisquen-$(VERSION)-win64.zip --format=zip brisquen-$(VERSION)
	@echo "brisquen-$(VERSION)-win64.zip"

clean:
	rm -rf $(BUILD) build-sanitize build-fuzz build-bench $(WINDOWS_BUILD)
