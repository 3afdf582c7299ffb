#!/usr/bin/env bash
# Installs what the suite needs to build and test on Debian 12, when it is missing, and fetches the
# source of the libraries the suite builds itself (build/third_party). Quiet when all is there.
set -euo pipefail
top="$(cd "$(dirname "$0")/.." && pwd)"

# Nothing to do when neither this script nor the machine's packages changed since it last passed:
# its stamp is newer than this script, than dpkg's database (an install or a removal changes it) and
# than apt's package lists (an update that may bring a new version of a library's source), and the
# libraries' sources are still there. Only shell tests: this runs before every ./run.sh.
stamp="$top/build/.setup-stamp"
if [ -f "$stamp" ] && [ "$stamp" -nt "$0" ] && [ "$stamp" -nt /var/lib/dpkg/status ] &&
   { [ ! -d /var/lib/apt/lists ] || [ "$stamp" -nt /var/lib/apt/lists ]; } &&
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
  dpkg-dev xz-utils procps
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
  # (apt's own lines as a line of progress; its errors as it says them)
  $SUDO apt-get install -y -q --no-install-recommends "${missing[@]}" |
    "$top/scripts/progress.sh" --apt "setup: installing"
fi

# zlib, libpng and libjpeg-turbo, which fhost reads (and, for PNG, writes) image files with, are
# built with the suite (Debian packages the last two not at all for MinGW, and zlib built by an older
# compiler): their source is Debian's own package of each, `zlib`, `libpng1.6` and `libjpeg-turbo`
# of this machine's release, fetched by apt (which checks it against the archive's signed index)
# and unpacked with Debian's patches applied into build/third_party/, where CMake looks for it. A
# complete copy (one that has the stamp file, which names the version: "libpng1.6_1.6.39-2") is kept;
# a partial one is fetched again. The version the suite was last tested with is recorded in
# scripts/third-party-versions: a copy of another version is said when it is fetched.
#
# A kept copy follows Debian's updates (a security fix of a picture reader): when the machine's
# package lists, updated by apt, name a newer version of the library's binary package BINARY than the
# copy, the newer source is fetched in its place (and the next build builds it), and that is said;
# if it cannot be fetched (offline), the copy is kept, that is said, and it is tried again next time.
fetch_debian_source() {
  local package="$1" binary="$2" dest="$3" have="" want=""
  if [ -f "$dest/.debian-source" ]; then
    have="$(debian_source_version "$dest")"
    want="$(debian_candidate "$binary")"
    if [ -z "$want" ] || [ -z "$have" ] || ! dpkg --compare-versions "$want" gt "$have"; then
      return 0
    fi
    echo "setup: Debian updated $package: $have here, $want now; fetching it" >&2
    if ! fetch_debian_source_now "$package" "$dest"; then
      echo "setup: kept $package $have in ${dest#"$top"/}; the update is tried again next time" >&2
      setup_retry=1
    fi
    return 0
  fi
  fetch_debian_source_now "$package" "$dest"
}

# The version of the source in the folder DEST (as its stamp names it).
debian_source_version() {
  local name
  read -r name <"$1/.debian-source" || true
  if [[ "$name" == *_* ]]; then echo "${name#*_}"; fi
}

# The version of its source package that the machine's package lists give the binary package
# BINARY's candidate for installing (no epoch; a binary-only rebuild's "+b1" is not the source's);
# empty when they know no such package.
debian_candidate() {
  local info version source
  info="$(apt-cache show --no-all-versions "$1" 2>/dev/null)" || return 0
  version="$(printf '%s\n' "$info" | sed -n 's/^Version: //p' | head -n 1)"
  source="$(printf '%s\n' "$info" | sed -n 's/^Source: [^ ]* (\(.*\))$/\1/p' | head -n 1)"
  [ -z "$source" ] || version="$source"
  if [ -n "$version" ]; then echo "${version#*:}"; fi
}

# The version of PACKAGE recorded in scripts/third-party-versions.
recorded_version() {
  if [ -f "$top/scripts/third-party-versions" ]; then
    awk -v p="$1" '$1 == p { print $2; exit }' "$top/scripts/third-party-versions"
  fi
}

fetch_debian_source_now() {
  local package="$1" dest="$2"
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
  local want unpacked="" newest=""
  for want in "$package" $(awk -v p="$package" '{ print p "/" $3 }' "$tmp/targets" | sort -r); do
    rm -rf "$tmp/src" && mkdir "$tmp/src"
    if (cd "$tmp/src" && "${apt[@]}" source "$want" >>"$tmp/log" 2>&1); then
      unpacked="$(find "$tmp/src" -mindepth 1 -maxdepth 1 -type d | head -n 1)"
      [ -n "$unpacked" ] && break
    fi
    # (the newest version, as the index names it, for the note below)
    [ -n "$newest" ] || newest="$(sed -n 's/^Get:[0-9]* .* \([^ ]*\) (dsc).*/\1/p; s/^Err:[0-9]* .* \([^ ]*\) (dsc).*/\1/p' "$tmp/log" | head -n 1)"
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
  if [ "$want" != "$package" ]; then
    echo "setup: note: the newest source of $package${newest:+ ($newest)} could not be fetched (the archive did not serve its files: $(grep -m 1 '^E: ' "$tmp/log")); the newest of ${want#*/} is used" >&2
  fi
  # The same version as the copy kept: the copy stays as it is (nothing to build again).
  if [ -f "$dest/.debian-source" ] && cmp -s "$dest/.debian-source" "$unpacked/.debian-source"; then
    rm -rf "$tmp"
    echo "setup: kept $(cat "$dest/.debian-source")" >&2
    return 0
  fi
  # (the unpacked files keep their dates of long ago: a new version is newer for the build too)
  find "$unpacked" -exec touch {} +
  rm -rf "$dest"
  mv "$unpacked" "$dest"
  rm -rf "$tmp"
  local version recorded
  version="$(debian_source_version "$dest")"
  recorded="$(recorded_version "$package")"
  echo "setup: $(cat "$dest/.debian-source") unpacked" >&2
  if [ -n "$recorded" ] && [ "$version" != "$recorded" ]; then
    echo "setup: note: the suite was last tested with $package $recorded (scripts/third-party-versions); ./test.sh tests it with $version" >&2
  fi
}

setup_retry=0
fetch_debian_source zlib zlib1g "$top/build/third_party/zlib"
fetch_debian_source libpng1.6 libpng16-16 "$top/build/third_party/libpng"
fetch_debian_source libjpeg-turbo libjpeg62-turbo "$top/build/third_party/libjpeg-turbo"

# Made after the installs, so that it is newer than their change of dpkg's database; not when an
# update of a library's source is to be tried again.
mkdir -p "$top/build"
[ "$setup_retry" = 1 ] || touch "$stamp"
