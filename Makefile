# The two everyday commands: `make run` and `make test`.
BUILD   ?= build
JOBS    ?= $(shell nproc 2>/dev/null || echo 2)
PREFIX  ?= /usr/local

.PHONY: all build run test install uninstall deb test-cross test-portable sanitize fuzz bench clean windows test-windows dist-windows

all: build

# Each target configures through a preset of CMakePresets.json (cmake
# --list-presets); a build type chosen in the build folder's cache is kept.
build:
	@cmake --preset default -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS)

# Runs the program on the example board in a new private folder of its own
# (made by mktemp, so nobody else's file or link can stand in its place), and
# says where, and what to do next. Builds the program alone, not the tests.
run:
	@cmake --preset default -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target brisquen
	@dir=$$(mktemp -d "$${TMPDIR:-/tmp}/brisquen-example.XXXXXX") && \
	  cp examples/board.cfg examples/callers.log "$$dir/" && \
	  cd "$$dir" && "$(CURDIR)/$(BUILD)/brisquen" board.cfg && \
	  echo && echo "Bulletins written to $$dir/lastcall.txt and $$dir/lastcall.ans" && \
	  echo && echo "Next:" && \
	  echo "  look at the colour bulletin: cat $$dir/lastcall.ans" && \
	  echo "  check a board's setup: cd $$dir && $(CURDIR)/$(BUILD)/brisquen --check board.cfg" && \
	  echo "  read the manual: man docs/brisquen.1" && \
	  echo "  set up your own board: copy examples/board.cfg and edit its six lines"

test: build
	@ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The program (stripped), its manual page and the example board, under
# $(DESTDIR)$(PREFIX). Each folder the install makes is listed first (from an
# install to a scratch folder, against what is there already). Uninstall, with
# the same DESTDIR, removes exactly the files installed, then each listed
# folder left empty: never one that was there before or that holds anything else.
FOLDERS = $(BUILD)/install_folders_Unspecified.txt
install:
	@cmake --preset default -B $(BUILD) >/dev/null
	@cmake --build $(BUILD) -j $(JOBS) --target brisquen manual
	@stage=$$(mktemp -d) && trap 'rm -rf "$$stage"' EXIT && \
	  DESTDIR="$$stage" cmake --install $(BUILD) --prefix "$(PREFIX)" --component Unspecified >/dev/null && \
	  (cd "$$stage" && find . -mindepth 1 -type d | sed 's|^\.||') | while read -r d; do \
	    [ -d "$(DESTDIR)$$d" ] || echo "$$d"; done >>$(FOLDERS)
	@cmake --install $(BUILD) --prefix "$(PREFIX)" --strip --component Unspecified

uninstall:
	@test -f $(BUILD)/install_manifest_Unspecified.txt || { echo "nothing installed from $(BUILD)"; exit 1; }
	@while read -r f || [ -n "$$f" ]; do rm -fv "$(DESTDIR)$$f"; done < $(BUILD)/install_manifest_Unspecified.txt
	@if [ -f $(FOLDERS) ]; then LC_ALL=C sort -ru $(FOLDERS) | while read -r d; do \
	  if rmdir "$(DESTDIR)$$d" 2>/dev/null; then echo "removed directory '$(DESTDIR)$$d'"; fi; done; rm -f $(FOLDERS); fi

# The Debian package: brisquen_VERSION-1_ARCH.deb. ARCH=arm64 or armhf
# cross-builds for a Raspberry Pi with Debian's cross toolchains.
ARCH ?= $(shell dpkg --print-architecture 2>/dev/null || echo amd64)
deb:
	@cmake --preset deb-$(ARCH) >/dev/null
	@cmake --build build-deb-$(ARCH) -j $(JOBS)
	@cd build-deb-$(ARCH) && cpack -G DEB >/dev/null
	@mv build-deb-$(ARCH)/brisquen_*_$(ARCH).deb .
	@ls brisquen_*_$(ARCH).deb

# The whole test suite of a cross build, run under qemu user emulation:
# make test-cross ARCH=arm64 (or armhf, or i386).
test-cross:
	@cmake --preset cross-$(ARCH) >/dev/null
	@cmake --build build-$(ARCH) -j $(JOBS)
	@ctest --test-dir build-$(ARCH) --output-on-failure -j $(JOBS)

# The whole test suite with every hand-optimised path in its plain form, as a
# compiler without vector types, intrinsics or attributes (MSVC) builds it.
test-portable:
	@cmake --preset portable >/dev/null
	@cmake --build build-portable -j $(JOBS)
	@ctest --test-dir build-portable --output-on-failure -j $(JOBS)

# The whole test suite under AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	@cmake --preset sanitize >/dev/null
	@cmake --build build-sanitize -j $(JOBS)
	@ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-sanitize --output-on-failure -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS (default 60).
FUZZ_SECONDS ?= 60
fuzz:
	@cmake --preset fuzz >/dev/null
	@cmake --build build-fuzz -j $(JOBS)
	@bash fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

bench:
	@cmake --preset bench >/dev/null
	@cmake --build build-bench -j $(JOBS)
	@bash bench/run.sh build-bench

# The native 64-bit Windows program, cross-built with mingw-w64, and its tests
# run under Wine.
WINDOWS_BUILD ?= build-windows
VERSION := $(shell grep -m1 -o 'project.brisquen VERSION [0-9.]*' CMakeLists.txt | cut -d' ' -f3)
windows:
	@cmake --preset windows -B $(WINDOWS_BUILD) >/dev/null
	@cmake --build $(WINDOWS_BUILD) -j $(JOBS)

test-windows: build windows
	@JOBS=$(JOBS) bash tests/windows/run.sh $(WINDOWS_BUILD) $(BUILD)/brisquen

# brisquen-VERSION-win64.zip: one folder, brisquen, to unpack to C:\BBS: the
# program, the example board, the Windows README, the licence and the manual
# as plain text, all in Windows text form.
DIST = $(WINDOWS_BUILD)/dist/brisquen
dist-windows: windows
	@command -v groff >/dev/null || { echo "dist-windows needs groff for the manual's text (Debian: groff-base)"; exit 1; }
	@rm -rf $(WINDOWS_BUILD)/dist && mkdir -p $(DIST)/example
	@x86_64-w64-mingw32-strip -o $(DIST)/brisquen.exe $(WINDOWS_BUILD)/brisquen.exe
	@cp examples/board.cfg examples/callers.log $(DIST)/example/
	@sed 's/$$/\r/' docs/README-windows.txt > $(DIST)/README.txt
	@sed 's/$$/\r/' LICENSE > $(DIST)/LICENSE.txt
	@groff -man -Tascii -P-c -P-b -P-o -P-u docs/brisquen.1 2>/dev/null | sed 's/$$/\r/' > $(DIST)/brisquen.txt
	@rm -f brisquen-$(VERSION)-win64.zip
	@cd $(WINDOWS_BUILD)/dist && cmake -E tar cf ../../brisquen-$(VERSION)-win64.zip --format=zip brisquen
	@echo "brisquen-$(VERSION)-win64.zip"

clean:
	rm -rf $(BUILD) build-sanitize build-portable build-fuzz build-bench $(WINDOWS_BUILD) build-deb-* build-arm64 build-armhf build-i386
