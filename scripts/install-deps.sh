#!/usr/bin/env bash
# Installs, with apt-get, whatever of the given Debian packages this machine lacks.
# With no arguments: what the Linux build and its tests need (groff-base and man-db: the man
# pages' test renders them and reads their NAME lines as whatis does).
set -euo pipefail
packages=("$@")
if [ ${#packages[@]} -eq 0 ]; then
  packages=(cmake make g++ pkg-config googletest libgtest-dev libgmock-dev libcurl4-openssl-dev
            zlib1g-dev libssl-dev python3 openssl valgrind groff-base man-db)
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
