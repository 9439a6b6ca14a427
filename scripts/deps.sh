#!/usr/bin/env bash
# Installs every Debian package that building, testing and benchmarking need.
# Idempotent: packages already present are left alone, and the package lists
# are refreshed only when something is missing.
set -euo pipefail

PACKAGES=(
  build-essential cmake pkg-config git
  libgtest-dev libgmock-dev
  juce-modules-source-data
  libtinyxml-dev
  libcurl4-openssl-dev libssl-dev openssl
  libstb-dev
  libx11-dev libxtst-dev libxkbcommon-dev
  fonts-dejavu-core fonts-dejavu-extra fonts-roboto-unhinted
  libsndfile1-dev
  libebur128-dev
  espeak-ng sox
  ardour
  xvfb xauth
  clang libclang-rt-14-dev
  locales
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if ((${#missing[@]})); then
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update
  $SUDO apt-get install -y --no-install-recommends "${missing[@]}"
fi
