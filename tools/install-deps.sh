#!/bin/sh
# Installs the Debian 12 packages kestor needs to build, test and plot, if any is missing.
# Run as root or with sudo available.
set -e
packages="build-essential cmake libgtest-dev libgmock-dev libbenchmark-dev libeigen3-dev
qtbase5-dev libqt5svg5-dev libqcustomplot-dev zlib1g-dev libisal-dev fonts-dejavu-core poppler-utils nlohmann-json3-dev libtbb-dev
python3 python3-mpmath python3-iminuit python3-numpy python3-scipy xvfb xauth x11-utils x11-apps xdotool openbox
clang libclang-rt-dev pybind11-dev python3-pybind11 python3-pytest python3-matplotlib slurm-wlm munge"
missing=""
for p in $packages; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
if [ "$(id -u)" -eq 0 ]; then sudo=""; else sudo="sudo"; fi
$sudo apt-get update -q
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
