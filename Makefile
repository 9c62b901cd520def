# The two set-up commands of a fresh Debian machine:
#   make test   installs what is missing, builds, and runs every test (plain and sanitized builds)
#   make demo   installs what is missing, builds, and runs the door in a LOCAL session
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)
PACKAGES := cmake ninja-build g++ pkg-config googletest libgtest-dev libgmock-dev \
            libbenchmark-dev libvterm-dev libtermkey-dev libtelnet-dev telnet faketime

.PHONY: test demo deps build build-sanitize test-plain test-sanitize bench clean

deps:
	@missing=""; \
	for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    apt-get update && DEBIAN_FRONTEND=noninteractive apt-get install -y $$missing; \
	  else \
	    echo "Missing Debian packages. Install them with:"; \
	    echo "  sudo apt-get install -y$$missing"; \
	    exit 1; \
	  fi; \
	fi

$(BUILD)/build.ninja: | deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINTEL_WERROR=ON

$(SANITIZE_BUILD)/build.ninja: | deps
	cmake -S . -B $(SANITIZE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DLINTEL_SANITIZE=ON -DLINTEL_WERROR=ON

build: deps $(BUILD)/build.ninja
	ninja -C $(BUILD) -j $(JOBS)

build-sanitize: deps $(SANITIZE_BUILD)/build.ninja
	ninja -C $(SANITIZE_BUILD) -j $(JOBS)

test-plain: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

test: test-plain test-sanitize

demo: build
	@if [ ! -x $(BUILD)/bin/talvern ]; then \
	  echo "The door TALVERN is not built yet: only the platform layer exists so far."; \
	  exit 1; \
	fi
	rm -rf demo-run && cp -r samples demo-run
	cd demo-run && LINTEL_DRIVE_C=$(CURDIR)/demo-run ../$(BUILD)/bin/talvern LOCAL

bench: build
	@for b in $(BUILD)/bin/bench_*; do [ -x "$$b" ] && "$$b"; done; true

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) demo-run
