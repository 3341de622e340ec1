# Shared by the benchmark scripts: the tree's root, the handheld build and
# instruction counting under qemu-mipsel with the qemu-insncount plugin.
# Source it after `set -euo pipefail`; it changes to the root and sets
#   bench_root      the tree's root
#   bench_mipsel    the handheld build folder (build/mipsel or VIREO_MIPSEL_BUILD)
#   bench_tmp       a scratch folder removed on exit
bench_root=$(git -C "$(dirname "${BASH_SOURCE[0]}")" rev-parse --show-toplevel 2>/dev/null ||
  (cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd))
cd "$bench_root"
bench_mipsel=${VIREO_MIPSEL_BUILD:-build/mipsel}
bench_sysroot=${VIREO_SYSROOT:-$bench_root/build/sysroot-mipsel}
bench_tmp=$(mktemp -d)
trap 'rm -rf "$bench_tmp"' EXIT

# bench_build_mipsel TARGET...: fetches the sysroot, configures the handheld
# tree and builds the targets.
bench_build_mipsel() {
  if [ -f scripts/sysroot.sh ]; then bash scripts/sysroot.sh build/sysroot-mipsel; fi
  cmake -S . -B "$bench_mipsel" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$bench_root/cmake/mipsel-linux-gnu.cmake" >/dev/null
  cmake --build "$bench_mipsel" -j "$(nproc)" --target "$@" >/dev/null
}

# bench_plugin: builds the counting plugin once and sets bench_plugin_file.
bench_plugin() {
  local tools="$bench_root/../shared/tools/qemu-insncount"
  if [ ! -x "$tools/build.sh" ]; then
    echo "no qemu-insncount at $tools" >&2
    return 1
  fi
  bench_plugin_file=$("$tools/build.sh" "$bench_tmp/plugin" | tail -1)
}

# bench_qemu COUNTFILE PROGRAM ARGS...: runs a handheld program under qemu
# with the sysroot's libraries; the plugin writes its count to COUNTFILE and
# the program's output passes through.
bench_qemu() {
  local out=$1
  shift
  [ -n "${bench_plugin_file:-}" ] || bench_plugin
  rm -f "$out"
  QEMU_SET_ENV="LD_LIBRARY_PATH=$bench_sysroot/lib/mipsel-linux-gnu:$bench_sysroot/usr/lib/mipsel-linux-gnu" \
    qemu-mipsel -L /usr/mipsel-linux-gnu -plugin "$bench_plugin_file,out=$out" "$@"
}

# bench_insns PROGRAM ARGS...: the MIPS instructions of one run (output dropped).
bench_insns() {
  bench_qemu "$bench_tmp/count" "$@" >/dev/null
  local n
  n=$(sed -n 's/^insns \([0-9]*\)/\1/p' "$bench_tmp/count")
  if [ -z "$n" ]; then
    echo "$*: no instruction count" >&2
    return 1
  fi
  echo "$n"
}

# bench_prepare DEFAULT TARGET... -- "$@": reads a script's arguments
# ([--no-build] [COUNT]) into count (DEFAULT when none is given), builds the
# targets unless --no-build, checks that each FILE named after a "=" among
# them (e.g. =bench/bench-gte, relative to the handheld build) is there, and
# readies the plugin.
bench_prepare() {
  local default=$1 targets=() files=() f
  shift
  while [ "$1" != "--" ]; do
    case $1 in =*) files+=("${1#=}") ;; *) targets+=("$1") ;; esac
    shift
  done
  shift
  local build=1
  if [ "${1:-}" = "--no-build" ]; then build=0; shift; fi
  count=${1:-$default}
  if [ "$build" = 1 ]; then bench_build_mipsel "${targets[@]}"; fi
  for f in "${files[@]}"; do
    if [ ! -e "$bench_mipsel/$f" ]; then
      echo "no $bench_mipsel/$f: build the handheld tree first" >&2
      exit 1
    fi
  done
  bench_plugin
}
