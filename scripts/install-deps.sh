#!/usr/bin/env bash
# Installs, with apt-get, whatever of the given Debian packages this machine lacks.
# With no arguments: what the Linux build and its tests need (groff-base and man-db: the man
# pages' test renders them and reads their NAME lines as whatis does).
set -euo pipefail
packages=("$@")
if [ ${#packages[@]} -eq 0 ]; then
  packages=(cmake make g++ pkg-config googletest libgtest-dev libgmock-dev libcurl4-openssl-dev
            libidn2-dev zlib1g-dev libssl-dev python3 openssl valgrind groff-base man-db)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  # Another package manager may hold its lock (an unattended upgrade, another build): wait for it,
  # up to 10 minutes, instead of failing at once. apt-get install waits for dpkg's lock by itself
  # (DPkg::Lock::Timeout); apt-get update does not wait for the package lists' lock, so it is
  # tried again every 5 s while another process holds that.
  lock=(-o DPkg::Lock::Timeout=600)
  waited=0
  until output=$(LC_ALL=C $sudo_cmd apt-get "${lock[@]}" update -qq 2>&1); do
    if ! grep -q '^E: Could not get lock' <<<"$output" || [ "$waited" -ge 600 ]; then
      echo "$output" >&2
      exit 1
    fi
    [ "$waited" -gt 0 ] || echo "Waiting for another package manager to finish"
    sleep 5
    waited=$((waited + 5))
  done
  [ -z "$output" ] || echo "$output"
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get "${lock[@]}" install -y -qq --no-install-recommends \
    "${missing[@]}"
fi
