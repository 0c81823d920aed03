# Quick start: `make demo` runs the installer on a ready-made PC; `make test` builds with the
# sanitizers and runs every test. Missing Debian packages are installed when run as root;
# otherwise the exact apt-get command is printed.

DEB_PACKAGES := cmake g++ make libgtest-dev libgmock-dev libbenchmark-dev libncurses-dev tmux libpng-dev zlib1g-dev console-data dosfstools mtools
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

.PHONY: all build test demo bench deps clean format screenshots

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

test: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

demo: build
	build/release/qvpc demo

bench: build
	@if [ -x build/release/bench/qv_bench ]; then build/release/bench/qv_bench; \
	else echo "no benchmarks built"; fi

screenshots: build
	cmake --build --preset release -j $(JOBS) --target qvpc-screenshots
	build/release/frontend/qvpc-screenshots docs

format:
	find pc launcher ui dos qvcopy install removal convert world frontend common bench -name '*.cpp' -o -name '*.h' \
	  | xargs -r clang-format -i

clean:
	rm -rf build
