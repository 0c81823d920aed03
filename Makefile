# Quick start: `make demo` runs the installer on a ready-made PC; `make test` builds with the
# sanitizers and runs every test. Missing Debian packages are installed when run as root;
# otherwise the exact apt-get command is printed.

DEB_PACKAGES := cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev tmux libpng-dev zlib1g-dev console-data dosfstools mtools help2man
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# `make fuzz` only: clang with libFuzzer and its sanitizer run times.
FUZZ_DEB_PACKAGES := clang-14 libclang-rt-14-dev
# How long `make fuzz` runs each fuzzer; they all run at once, at the lowest priority.
FUZZ_SECONDS ?= 300
# `make web` (and `make test`, which checks the web module against the native qvpc): Debian's
# emscripten (clang 14, binaryen) and node.
WEB_DEB_PACKAGES := emscripten nodejs
# The page's browser tests: Debian's headless Chromium; puppeteer-core from npm as the committed
# lockfile pins it, into build/npm (it downloads no browser).
WEB_TEST_DEB_PACKAGES := chromium-headless-shell
# `make web-serve`: the page on http://127.0.0.1:WEB_PORT/.
WEB_PORT ?= 8023

# CMake's own make runs below this one: no "Entering/Leaving directory" lines for each of them.
MAKEFLAGS += --no-print-directory

.PHONY: all build test demo bench sweep deps clean format screenshots fuzz fuzz-build fuzz-merge demo-earlier install web web-serve web-test-deps bench-web web-screenshots

all: build

deps:
	@missing=""; \
	for p in $(DEB_PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "install ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = "0" ]; then \
	    echo "Installing:$$missing"; \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing || \
	      { apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; }; \
	  else \
	    echo "Missing Debian packages. Install them with:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)
	@echo "built build/release/qvpc"

test: DEB_PACKAGES += $(WEB_DEB_PACKAGES) $(WEB_TEST_DEB_PACKAGES)
test: deps web web-test-deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

demo: build
	build/release/qvpc demo

# The PC as WebAssembly for a web page, into build/web: static files that any host serves.
web: DEB_PACKAGES += $(WEB_DEB_PACKAGES)
web: deps
	cmake --preset web >/dev/null
	cmake --build --preset web -j $(JOBS)
	@echo "built build/web/"

# The update path: a PC of its own whose C:\QVMAIN holds an earlier installation.
demo-earlier: build
	build/release/qvpc demo --earlier demo-pc-earlier

# `make install PREFIX=/usr DESTDIR=stage`: the program, its media and examples, the man page and
# the bash completion.
PREFIX ?= /usr/local
install: build
	DESTDIR="$(DESTDIR)" cmake --install build/release --prefix "$(PREFIX)"

bench: build web
	@if [ -x build/release/bench/qv_bench ]; then build/release/bench/qv_bench; \
	else echo "no benchmarks built"; fi
	node bench/wasm_installation_bench.js build/web

# puppeteer-core for the page's tests, once per lockfile; without npm or the registry the browser
# tests say they are skipped.
web-test-deps:
	@mkdir -p build/npm
	@if cmp -s web/test/package-lock.json build/npm/package-lock.json && \
	    [ -f build/npm/node_modules/puppeteer-core/package.json ]; then :; \
	elif ! command -v npm >/dev/null; then \
	  echo "no npm: the page's browser tests will be skipped (apt-get install npm)"; \
	else \
	  cp web/test/package.json web/test/package-lock.json build/npm/ && \
	  (cd build/npm && npm ci --ignore-scripts --no-audit --no-fund --loglevel=error) || \
	  echo "npm ci failed: the page's browser tests will be skipped"; \
	fi

# The page on a loopback server, for a browser on this machine (build/web is static files: any
# static host serves it as well).
web-serve: web
	node web/serve.js build/web $(WEB_PORT)

# The page's figures in headless Chromium: first screen, an installation against native, sizes.
bench-web: build web web-test-deps
	QVPC=build/release/qvpc node bench/page_bench.js

# The README's pictures of the page, drawn in headless Chromium.
web-screenshots: web web-test-deps
	node web/tools/page_screenshots.js

# The whole fault sweep: every scenario with one fault at every DOS call (make test runs a sample).
sweep: build
	cmake --build --preset release -j $(JOBS) --target qv-sweep
	build/release/sweep/qv-sweep --list

# The fuzzers: a clang build of their own in build/fuzz, then every fuzzer for FUZZ_SECONDS over a
# copy of its corpus in fuzz/corpus/. `make fuzz-merge` takes what they found into fuzz/corpus/,
# minimised.
fuzz-build: DEB_PACKAGES += $(FUZZ_DEB_PACKAGES)
fuzz-build: deps
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)

fuzz: fuzz-build
	fuzz/run_fuzzers.sh $(FUZZ_SECONDS)

fuzz-merge: fuzz-build
	fuzz/run_fuzzers.sh --merge

screenshots: build
	cmake --build --preset release -j $(JOBS) --target qvpc-screenshots
	build/release/frontend/qvpc-screenshots docs

format:
	find pc services harness launcher ui qvcopy install removal convert world frontend common bench sweep fuzz web -name '*.cpp' -o -name '*.h' \
	  | xargs -r clang-format -i

clean:
	rm -rf build
