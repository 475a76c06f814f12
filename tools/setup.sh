#!/usr/bin/env bash
# Installs what a fresh Debian machine lacks to build, test, benchmark and fuzz
# the program, and to render and check its pictures (Ghostscript, X11 and
# cairo, an X server without a screen). Installs only the packages that are missing.
set -euo pipefail

packages=(g++ cmake ninja-build make libgtest-dev libgmock-dev googletest libbenchmark-dev
          clang libclang-rt-14-dev time
          ghostscript pkg-config libpng-dev libx11-dev libxtst-dev libcairo2-dev fonts-dejavu-core xvfb x11-apps
          libopenmpi-dev openmpi-bin
          libhdf5-dev hdf5-tools libfftw3-dev libtiff-dev libtiff-tools
          python3 python3-dev pybind11-dev python3-pybind11 python3-numpy python3-pytest python3-h5py python3-matplotlib
          python3-tifffile)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  "${sudo_cmd[@]}" apt-get update -q
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}"
fi
