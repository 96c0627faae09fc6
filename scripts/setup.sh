#!/usr/bin/env bash
# Installs the build dependencies from Debian's packages (run as root on a fresh machine), and the further
# packages given as arguments (the other scripts' own tools).
set -euo pipefail
packages=(cmake make g++ pkg-config zlib1g-dev libdeflate-dev libinih-dev libmeshoptimizer-dev libgtest-dev libstb-dev "$@")
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
