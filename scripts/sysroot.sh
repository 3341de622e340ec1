#!/usr/bin/env bash
# Builds the handheld's library sysroot in DIR (default build/sysroot-mipsel):
# the mipsel SDL 1.2, zlib and libpng with the runtime libraries they link
# against, fetched as .deb files and unpacked with dpkg -x. Nothing is
# installed into the system; the C and C++ runtime come from the cross
# compiler's own /usr/mipsel-linux-gnu.
set -euo pipefail

dir=${1:-build/sysroot-mipsel}
stamp="$dir/.complete"
[ -f "$stamp" ] && exit 0

mkdir -p "$dir/debs"
dir=$(cd "$dir" && pwd)

roots=(libsdl1.2-dev libsdl1.2debian zlib1g-dev zlib1g libpng-dev libpng16-16)
skip='^(libc6|libc6-dev|libgcc-s1|libstdc\+\+6|gcc-12-base|libcrypt1|libcrypt-dev|linux-libc-dev|libnsl.*|libtirpc.*)$'

# Runtime closure of the shared libraries (what the linker must see), plus
# the -dev packages for headers and .so links.
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts \
  --no-breaks --no-replaces --no-enhances --no-pre-depends \
  libsdl1.2debian:mipsel libpng16-16:mipsel zlib1g:mipsel 2>/dev/null |
  grep -E '^[a-z0-9].*:mipsel$' | sed 's/:mipsel$//' | sort -u)

want=$(printf '%s\n' "${roots[@]}" $closure | sort -u | grep -Ev "$skip")

sandbox=()
if [ "$(id -u)" -eq 0 ]; then sandbox=(-o APT::Sandbox::User=root); fi
(
  cd "$dir/debs"
  apt-get download -qq "${sandbox[@]}" $(printf '%s:mipsel ' $want)
)
for deb in "$dir"/debs/*.deb; do
  dpkg -x "$deb" "$dir"
done
# Absolute links (libz.so -> /lib/...) must point into the sysroot.
find "$dir" -type l | while read -r link; do
  target=$(readlink "$link")
  case "$target" in /*) ln -sf "$dir$target" "$link" ;; esac
done
touch "$stamp"
echo "sysroot: $(ls "$dir"/debs | wc -l) packages in $dir"
