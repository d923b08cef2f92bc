#!/usr/bin/env bash
# Installs the Debian packages the build needs, when any is missing.
set -euo pipefail
# wine brings the wine and wineboot commands the Windows tests call; wine64 the 64-bit loader,
# wine32:i386 the 32-bit one (with the i386 architecture, added here when it is not), each with
# the libwine whose stdole2.tlb the type library of its bitness imports. libz-mingw-w64-dev
# holds zlib for both mingw-w64 toolchains.
# Debian's Python with numpy and pytest runs the tests of the Python package, matplotlib its
# example.
python_packages=(python3 python3-numpy python3-matplotlib)
packages=(cmake g++ make zlib1g-dev libdeflate-dev libgtest-dev googletest
          g++-mingw-w64-x86-64 g++-mingw-w64-i686-posix mingw-w64-tools libz-mingw-w64-dev
          wine wine64 wine32:i386 libwine-dev libcli11-dev
          clang-14 libclang-rt-14-dev "${python_packages[@]}" python3-pytest)
# --native: the Linux build alone; --sanitize: that and clang's sanitizers and libFuzzer
# (scripts/sanitize.sh); --python: that and Python for the package (scripts/install-python.sh).
case "${1:-}" in
  --native | --sanitize | --python)
    packages=(cmake g++ make zlib1g-dev libdeflate-dev libgtest-dev mingw-w64-tools libwine-dev libcli11-dev) ;;
esac
if [ "${1:-}" = "--sanitize" ]; then
  packages+=(clang-14 libclang-rt-14-dev)
fi
if [ "${1:-}" = "--python" ]; then
  packages+=("${python_packages[@]}")
fi
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  for p in "${missing[@]}"; do
    if [[ "$p" == *:i386 ]] && ! dpkg --print-foreign-architectures | grep -qx i386; then
      $sudo dpkg --add-architecture i386
    fi
  done
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
