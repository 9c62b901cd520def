# The two set-up commands of a fresh Debian machine:
#   make test   installs what is missing, builds, and runs every test (plain and sanitized builds)
#   make demo   installs what is missing, builds, and runs the door in a LOCAL session
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
# Where the fuzz targets make their drives: memory where there is a tmpfs, it is much faster.
FUZZ_TMPDIR ?= $(shell [ -d /dev/shm ] && [ -w /dev/shm ] && echo /dev/shm || echo /tmp)
# More libFuzzer flags, e.g. "-fork=1 -ignore_crashes=1" to go on after a finding.
FUZZ_FLAGS ?=
JOBS ?= $(shell nproc)
# make install / uninstall: where to (DESTDIR is honoured as usual).
PREFIX ?= /usr/local
DEB_BUILD ?= build-deb
VERSION := $(shell grep '^project' CMakeLists.txt | grep -o 'VERSION [0-9.]*' | cut -d' ' -f2)
PACKAGES := cmake ninja-build g++ pkg-config googletest libgtest-dev libgmock-dev \
            libbenchmark-dev libvterm-dev libtermkey-dev libtelnet-dev zlib1g-dev telnet faketime \
            clang libclang-rt-14-dev llvm-14 debhelper dpkg-dev lintian man-db \
            glusterfs-server glusterfs-client

.PHONY: test demo deps build build-sanitize test-plain test-cluster test-sanitize test-install bench fuzz \
        fuzz-ci build-fuzz clean install uninstall deb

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
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE cluster

# The GlusterFS cluster test (as root; skipped with a line elsewhere), as a step of its own.
test-cluster: build
	ctest --test-dir $(BUILD) --output-on-failure -L cluster

test-sanitize: build-sanitize
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

test: test-plain test-cluster test-sanitize test-install

# The packages built from a clean clone, installed, used and removed; make install and
# uninstall into a DESTDIR. As root only (it installs packages); skipped with a line otherwise.
test-install: build
	tests/install/check_install.sh $(BUILD)

# The three programs (stripped), the samples, the man pages and the kit under PREFIX.
install: deps $(BUILD)/build.ninja
	cmake -S . -B $(BUILD) -DCMAKE_INSTALL_PREFIX=$(PREFIX) >/dev/null
	ninja -C $(BUILD) -j $(JOBS) talvern_program kestride_program lintel_monitor lintel_kit
	DESTDIR=$(DESTDIR) cmake --install $(BUILD) --strip

# Removes what the last make install wrote (its list holds the paths without DESTDIR), and the
# folders under PREFIX that are left empty.
uninstall:
	@if [ ! -f $(BUILD)/install_manifest.txt ]; then \
	  echo "Nothing was installed from $(BUILD) (no $(BUILD)/install_manifest.txt)."; exit 1; \
	fi
	@top="$(DESTDIR)$(PREFIX)"; \
	while IFS= read -r file || [ -n "$$file" ]; do \
	  case "$$file" in "$(DESTDIR)"/*) ;; *) file="$(DESTDIR)$$file" ;; esac; \
	  rm -f "$$file"; dir=$$(dirname "$$file"); \
	  while [ "$$dir" != "$$top" ] && [ "$${dir#$$top/}" != "$$dir" ] && rmdir "$$dir" 2>/dev/null; do \
	    dir=$$(dirname "$$dir"); \
	  done; \
	done < $(BUILD)/install_manifest.txt; \
	echo "Removed what make install put under $$top."

# Debian packages talvern and liblintel-dev in $(DEB_BUILD)/, built with the Debian tools from
# the files git knows, then checked with lintian (an error fails).
deb: deps
	rm -rf $(DEB_BUILD) && mkdir -p $(DEB_BUILD)/talvern-$(VERSION)
	git ls-files -z --cached --others --exclude-standard | \
	  tar --null --ignore-failed-read -T - -cf - 2>/dev/null | tar -xf - -C $(DEB_BUILD)/talvern-$(VERSION)
	cd $(DEB_BUILD)/talvern-$(VERSION) && DEB_BUILD_OPTIONS="parallel=$(JOBS)" \
	  dpkg-buildpackage -b -us -uc
	lintian --fail-on error $(DEB_BUILD)/talvern_$(VERSION)_*.changes
	@ls $(DEB_BUILD)/*.deb

demo: build
	@if [ ! -x $(BUILD)/bin/talvern ]; then \
	  echo "The door TALVERN is not built yet: only the platform layer exists so far."; \
	  exit 1; \
	fi
	rm -rf demo-run && cp -r samples demo-run
	cd demo-run && LINTEL_DRIVE_C=$(CURDIR)/demo-run ../$(BUILD)/bin/talvern LOCAL

bench: build
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done; true

# The fuzzers: each fuzz/<name>_fuzz for FUZZ_SECONDS from its seeds in fuzz/corpus/<name>/,
# with the dictionary fuzz/<name>.dict where there is one.
# What they find grows $(FUZZ_BUILD)/corpus/<name>/; a crash, hang (over 1 s), leak or
# undefined behaviour is kept in $(FUZZ_BUILD)/findings/<name>/ and fails the run.
$(FUZZ_BUILD)/build.ninja: | deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DLINTEL_FUZZ=ON

build-fuzz: deps $(FUZZ_BUILD)/build.ninja
	ninja -C $(FUZZ_BUILD) -j $(JOBS) fuzz_targets

fuzz: build-fuzz
	@failed=""; \
	for program in $(FUZZ_BUILD)/fuzz/*_fuzz; do \
	  name=$$(basename $$program _fuzz); \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$name $(FUZZ_BUILD)/findings/$$name fuzz/corpus/$$name; \
	  dict=""; [ -f fuzz/$$name.dict ] && dict="-dict=fuzz/$$name.dict"; \
	  echo "== $$name ($(FUZZ_SECONDS) s)$${dict:+, $$dict}"; \
	  TMPDIR=$(FUZZ_TMPDIR) ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	    $$program $(FUZZ_FLAGS) $$dict -max_total_time=$(FUZZ_SECONDS) -timeout=1 -rss_limit_mb=2048 \
	      -print_final_stats=1 -artifact_prefix=$(CURDIR)/$(FUZZ_BUILD)/findings/$$name/ \
	      $(FUZZ_BUILD)/corpus/$$name fuzz/corpus/$$name \
	      > $(FUZZ_BUILD)/findings/$$name.log 2>&1 || failed="$$failed $$name"; \
	  grep -E "^stat::number_of_executed_units|^(==[0-9]+==ERROR|SUMMARY)" $(FUZZ_BUILD)/findings/$$name.log; \
	done; \
	if [ -n "$$failed" ]; then \
	  echo "Fuzzer findings in:$$failed (see $(FUZZ_BUILD)/findings/)"; exit 1; \
	fi

fuzz-ci:
	$(MAKE) fuzz FUZZ_SECONDS=15

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(FUZZ_BUILD) demo-run
