#!/usr/bin/env bash
# Installs what the suite needs to build and test on Debian 12, when it is missing, and fetches the
# source of the libraries the suite builds itself (build/third_party). Quiet when all is there.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

# Nothing to do when neither this script nor the machine's packages changed since it last passed:
# its stamp is newer than this script and than dpkg's database (an install or a removal changes it),
# and the libraries' sources are still there. Only shell tests: this runs before every ./run.sh.
stamp="$top/build/.setup-stamp"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ] && [ "$stamp" -nt /var/lib/dpkg/status ] &&
   [ -f "$top/build/third_party/zlib/.debian-source" ] &&
   [ -f "$top/build/third_party/libpng/.debian-source" ] &&
   [ -f "$top/build/third_party/libjpeg-turbo/.debian-source" ]; then
  exit 0
fi

packages=(
  cmake ninja-build python3 g++
  g++-mingw-w64-x86-64-posix g++-mingw-w64-i686-posix binutils-mingw-w64-x86-64 binutils-mingw-w64-i686
  wine wine64 xvfb xauth x11-utils
  fonts-wine fonts-liberation
  googletest libstb-dev zlib1g-dev
  clang libclang-rt-14-dev
  dpkg-dev xz-utils
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  echo "setup: installing ${missing[*]}" >&2
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# zlib, libpng and libjpeg-turbo, which fhost reads (and, for PNG, writes) image files with, are
# built with the suite (Debian packages the last two not at all for MinGW, and zlib built by an older
# compiler): their source is Debian's own package of each, `zlib`, `libpng1.6` and `libjpeg-turbo`
# of this machine's release, fetched by apt (which checks it against the archive's signed index)
# and unpacked with Debian's patches applied into build/third_party/, where CMake looks for it. A complete copy (one that has the stamp file) is kept; a partial one is
# fetched again.
fetch_debian_source() {
  local package="$1" dest="$2"
  [ -f "$dest/.debian-source" ] && return 0
  local codename=""
  codename="$(. /etc/os-release 2>/dev/null && echo "${VERSION_CODENAME:-}")" || true
  codename="${codename:-bookworm}"
  mkdir -p "$(dirname "$dest")"
  local tmp
  tmp="$(mktemp -d "$(dirname "$dest")/.fetch-$package.XXXXXX")"
  # apt on its own lists, its own source list and no cache: the machine's apt configuration and
  # package lists are left as they are. The source list has a deb-src line for each Debian suite of
  # this release that the machine installs from (same mirror, same suites, same components), whether
  # its sources name the release (bookworm, bookworm-updates, bookworm-security) or "stable".
  mkdir -p "$tmp/lists/partial" "$tmp/parts" "$tmp/src"
  apt-get indextargets --no-release-info --format '$(TARGET_OF) $(REPO_URI) $(RELEASE) $(COMPONENT)' 2>/dev/null |
    sort -u | awk -v c="$codename" '$1 == "deb" && $3 ~ ("^(" c "|stable)(-updates|-security|/updates)?$")' >"$tmp/targets"
  if [ ! -s "$tmp/targets" ]; then
    echo "setup: apt has no Debian '$codename' source configured to fetch $package from" >&2
    rm -rf "$tmp"
    return 1
  fi
  local keyring=/usr/share/keyrings/debian-archive-keyring.gpg signed=""
  [ -r "$keyring" ] && signed="[signed-by=$keyring] "
  awk -v s="$signed" '{ print "deb-src " s $2 " " $3 " " $4 }' "$tmp/targets" >"$tmp/sources.list"
  # Run as the user who runs this script (apt's own sandbox user could not write into $tmp).
  local apt=(apt-get -q -o "Dir::Etc::SourceList=$tmp/sources.list" -o "Dir::Etc::SourceParts=$tmp/parts"
             -o "Dir::State::Lists=$tmp/lists" -o Dir::Cache::pkgcache= -o Dir::Cache::srcpkgcache=
             -o APT::Sandbox::User="$(id -un)")
  echo "setup: fetching Debian's source of $package into ${dest#"$top"/}" >&2
  local mirrors
  mirrors="$(awk '{ print $2 }' "$tmp/targets" | sort -u | tr '\n' ' ')"
  # (apt-get update answers 0 also when nothing could be downloaded: the lists tell.)
  if ! "${apt[@]}" update >"$tmp/log" 2>&1 || ! compgen -G "$tmp/lists/*Sources*" >/dev/null; then
    cat "$tmp/log" >&2
    echo "setup: could not download Debian's source index from ${mirrors}(apt's messages above): is the network up?" >&2
    echo "setup: fhost's PNG and JPEG libraries are built from such sources; nothing can be built without them." >&2
    rm -rf "$tmp"
    return 1
  fi
  # The newest version first; should one of its files not be served, the newest of each suite.
  local want unpacked=""
  for want in "$package" $(awk -v p="$package" '{ print p "/" $3 }' "$tmp/targets" | sort -r); do
    rm -rf "$tmp/src" && mkdir "$tmp/src"
    if (cd "$tmp/src" && "${apt[@]}" source "$want" >>"$tmp/log" 2>&1); then
      unpacked="$(find "$tmp/src" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
      [ -n "$unpacked" ] && break
    fi
    echo "setup: $want could not be fetched; trying the next suite" >>"$tmp/log"
  done
  if [ -z "$unpacked" ]; then
    cat "$tmp/log" >&2
    echo "setup: could not fetch Debian's source of $package from ${mirrors}(apt's messages above)" >&2
    rm -rf "$tmp"
    return 1
  fi
  local dsc
  dsc="$(find "$tmp/src" -maxdepth 1 -name '*.dsc' | head -n 1)"
  basename "$dsc" .dsc >"$unpacked/.debian-source"
  rm -rf "$dest"
  mv "$unpacked" "$dest"
  rm -rf "$tmp"
  echo "setup: $(cat "$dest/.debian-source") unpacked" >&2
}

fetch_debian_source zlib "$top/build/third_party/zlib"
fetch_debian_source libpng1.6 "$top/build/third_party/libpng"
fetch_debian_source libjpeg-turbo "$top/build/third_party/libjpeg-turbo"

# Made after the installs, so that it is newer than their change of dpkg's database.
mkdir -p "$top/build"
touch "$stamp"
