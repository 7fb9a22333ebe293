#!/usr/bin/env bash
# Installs every Debian package the project needs that is not installed yet.
# Quick when everything is present: it only asks dpkg.
#
# When another apt or dpkg holds the package locks (as a fresh cloud machine's
# automatic updates often do at first boot), it says so and waits for them, up
# to DEPS_LOCK_WAIT seconds in all (default 900), instead of failing at once.
set -euo pipefail

packages=(
  g++ cmake ninja-build ccache clang-format git clang libclang-rt-14-dev
  googletest libgtest-dev libgmock-dev libbenchmark-dev
  libcgal-dev libglm-dev
  libboost-serialization-dev libboost-log-dev libboost-thread-dev libcereal-dev libmimalloc-dev
  libgl-dev libglu1-mesa-dev libgl1-mesa-dri libx11-dev xvfb glslang-tools
  libfreeimage-dev libpng-dev zlib1g-dev libseccomp-dev
  libavcodec-dev libavformat-dev libswscale-dev pkg-config
  libftgl-dev libfreetype-dev libfontconfig-dev fonts-dejavu-core
  openjdk-17-jdk-headless openjdk-17-jdk junit5 python3
  libjts-java libvecmath-java
  libvtk9-dev libvtk9-java
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
((${#missing[@]})) || exit 0

lock_wait=${DEPS_LOCK_WAIT:-900}
deadline=$((SECONDS + lock_wait))
# The locks apt-get update and install take (fcntl locks on these files).
lock_files=(/var/lib/dpkg/lock-frontend /var/lib/dpkg/lock /var/lib/apt/lists/lock
  /var/cache/apt/archives/lock)

# Prints "file pid" for each lock another process holds on one of lock_files.
# /proc/locks names a locked file by its device's major and minor numbers (hex)
# and its inode; a process waiting for a lock has a line with "->" after the
# line's number, left out here.
held_locks() {
  local f major minor inode id
  for f in "${lock_files[@]}"; do
    read -r major minor inode < <(stat -L -c '%Hd %Ld %i' "$f" 2>/dev/null) || continue
    id=$(printf '%02x:%02x:%s' "$major" "$minor" "$inode")
    awk -v f="$f" -v id="$id" '$2 != "->" && $6 == id { print f, $5 }' /proc/locks
  done
}

# Waits until no other process holds a package lock, or the deadline passes;
# says once that it waits, and for whom.
wait_for_locks() {
  local held file pid said=""
  while held=$(held_locks) && [[ -n $held ]] && ((SECONDS < deadline)); do
    if [[ -z $said ]]; then
      read -r file pid <<<"${held%%$'\n'*}"
      echo "deps: waiting for the package lock $file, held by process $pid" \
        "($(cat "/proc/$pid/comm" 2>/dev/null || echo unknown)), up to $((deadline - SECONDS)) s ..."
      said=1
    fi
    sleep 2
  done
  if [[ -n $held ]]; then
    echo "deps: the package lock is still held after ${lock_wait} s"
  elif [[ -n $said ]]; then
    echo "deps: the package locks are free"
  fi
}

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

# apt-get "$@" once the package locks are free. apt-get install waits itself for
# the dpkg locks up to its lock timeout, but apt-get update fails at once on the
# lists lock, so a lock taken between the look and apt-get's own sends it round
# again while time is left.
apt_get() {
  local rc
  while :; do
    wait_for_locks
    rc=0
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get \
      -o DPkg::Lock::Timeout=$((deadline > SECONDS ? deadline - SECONDS : 0)) "$@" || rc=$?
    ((rc != 0)) && ((SECONDS < deadline)) && [[ -n $(held_locks) ]] || return "$rc"
  done
}

echo "deps: installing ${missing[*]}"
apt_get update -qq
apt_get install -y -qq --no-install-recommends "${missing[@]}"
