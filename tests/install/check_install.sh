#!/usr/bin/env bash
# The install paths as a sysop and a door author meet them: make install and make uninstall
# into a DESTDIR; the Debian packages built from a clean clone and checked by lintian,
# installed with dpkg, their programs run from PATH, a LOCAL call of the installed door, the
# example door built against the installed kit (CMake and pkg-config) and run through a call,
# then the packages removed with nothing of theirs left.
# Usage: check_install.sh <build directory of the tree> (its tests/install_tests is used).
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
build=$(cd "${1:?usage: check_install.sh <build directory>}" && pwd)

skip() { echo "test-install: skipped: $*"; exit 0; }
fail() { echo "test-install: FAILED: $*" >&2; exit 1; }
step() { echo "== test-install: $*"; }

[ "$(id -u)" = 0 ] || skip "it installs Debian packages, which needs root"
for tool in git dpkg dpkg-buildpackage lintian pkg-config man g++ cmake; do
  command -v "$tool" >/dev/null || skip "$tool is not installed"
done
if dpkg -s talvern >/dev/null 2>&1 || dpkg -s liblintel-dev >/dev/null 2>&1; then
  skip "talvern or liblintel-dev is installed on this machine already; not touching it"
fi

version=$(grep '^project' "$source_dir/CMakeLists.txt" | grep -o 'VERSION [0-9.]*' | cut -d' ' -f2)
work=$(mktemp -d /tmp/talvern-install.XXXXXX)
installed=0
cleanup() {
  if [ "$installed" = 1 ]; then dpkg -r liblintel-dev talvern >/dev/null 2>&1 || true; fi
  rm -rf "$work"
}
trap cleanup EXIT

# Every file (not folder) under $1, one per line.
files_under() { find "$1" -type f -o -type l; }

step "make install and make uninstall into a DESTDIR"
dest="$work/dest"
make -C "$source_dir" --no-print-directory install BUILD="$build" DESTDIR="$dest" \
  PREFIX=/usr/local >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "make install"; }
for f in bin/talvern bin/kestride bin/lintel-monitor share/talvern/samples/TALVERN.CFG \
         share/talvern/samples/node1/DOOR.SYS share/man/man1/talvern.1 share/man/man1/kestride.1 \
         share/man/man1/lintel-monitor.1 share/man/man7/lintel.7 lib/liblintel.a \
         lib/pkgconfig/lintel.pc lib/cmake/lintel/lintelConfig.cmake \
         include/lintel/lintel/door_startup.h include/lintel/platform/program_version.h; do
  [ -e "$dest/usr/local/$f" ] || fail "make install did not install $f"
done
for program in talvern kestride lintel-monitor; do
  if readelf -S "$dest/usr/local/bin/$program" | grep -q '\.debug_info'; then
    fail "$program is installed with its debug information"
  fi
done
make -C "$source_dir" --no-print-directory uninstall BUILD="$build" DESTDIR="$dest" \
  PREFIX=/usr/local >"$work/uninstall.log" 2>&1 || { cat "$work/uninstall.log"; fail "make uninstall"; }
left=$(files_under "$dest")
[ -z "$left" ] || fail "make uninstall left: $left"
[ -z "$(find "$dest" -mindepth 1 -path "$dest/usr/local/*" -type d)" ] ||
  fail "make uninstall left folders: $(find "$dest/usr/local" -mindepth 1 -type d)"

step "the manual pages"
for page in "$source_dir"/man/*.[17]; do
  warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null)
  [ -z "$warnings" ] || fail "man --warnings on $(basename "$page"): $warnings"
done
grep -q "^talvern ($version)" "$source_dir/debian/changelog" ||
  fail "debian/changelog does not start at the project's version $version"

step "the Debian packages from a clean clone"
git clone -q "$source_dir" "$work/clone"
make -C "$work/clone" --no-print-directory deb >"$work/deb.log" 2>&1 ||
  { tail -60 "$work/deb.log"; fail "make deb (its lintian check included)"; }
debs=("$work/clone/build-deb/talvern_${version}_"*.deb "$work/clone/build-deb/liblintel-dev_${version}_"*.deb)

step "dpkg -i"
installed=1
dpkg -i "${debs[@]}" >"$work/dpkg.log" 2>&1 || { cat "$work/dpkg.log"; fail "dpkg -i"; }
dpkg -L talvern liblintel-dev | sort -u >"$work/package-files"

step "the programs from PATH, in an empty directory"
empty="$work/empty" && mkdir "$empty"
(cd "$empty" && talvern --version) | grep -qx "talvern $version" || fail "talvern --version"
(cd "$empty" && kestride --help) | grep -q "^usage: kestride" || fail "kestride --help"
(cd "$empty" && lintel-monitor --help) | grep -q "^usage: lintel-monitor" || fail "lintel-monitor --help"
(cd "$empty" && talvern -h && kestride -V && lintel-monitor -V) >/dev/null || fail "-h or -V"
[ -z "$(ls -A "$empty")" ] || fail "a usage query wrote $(ls -A "$empty")"

step "the example door against the installed kit"
cmake -S "$source_dir/examples/hello_door" -B "$work/hello-cmake" >"$work/hello.log" 2>&1 &&
  cmake --build "$work/hello-cmake" >>"$work/hello.log" 2>&1 ||
  { cat "$work/hello.log"; fail "the example door with CMake"; }
# shellcheck disable=SC2046
g++ -std=c++20 -o "$work/hello-pkg-config" "$source_dir/examples/hello_door/hello_door.cpp" \
  $(pkg-config --cflags --libs lintel) || fail "the example door with pkg-config"

step "a LOCAL call of the installed door, and calls of the example door"
LINTEL_INSTALLED_TALVERN=/usr/bin/talvern LINTEL_INSTALLED_SAMPLES=/usr/share/talvern/samples \
  LINTEL_HELLO_DOORS="$work/hello-cmake/hello_door:$work/hello-pkg-config" \
  "$build/tests/install_tests" || fail "the calls of the installed programs"

step "dpkg -r"
dpkg -r liblintel-dev talvern >"$work/dpkg-r.log" 2>&1 || { cat "$work/dpkg-r.log"; fail "dpkg -r"; }
installed=0
while IFS= read -r path; do
  if [ -e "$path" ] && [ ! -d "$path" ]; then fail "dpkg -r left $path"; fi
done <"$work/package-files"
echo "test-install: passed"
