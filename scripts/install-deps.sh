#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need (QUORIX_DEPS=program:
# the build alone), or prints the exact command when it cannot (not root and no sudo).
set -euo pipefail

# What the programs need to build. With QUORIX_DEPS=program (the demo) that is
# all; otherwise the tests' packages too.
packages=(cmake g++ make libcli11-dev libtomlplusplus-dev nlohmann-json3-dev pkg-config)
if [ "${QUORIX_DEPS:-tests}" != program ]; then
  packages+=(libgtest-dev libgmock-dev)
  # The tests read the browser test's screenshot with libpng.
  packages+=(libpng-dev)
  # The install, package and scheduling tests: man page lint, cpack's Debian
  # package with its library dependencies and lintian, systemd-analyze verify.
  packages+=(groff-base dpkg-dev file binutils lintian systemd)
fi
# scripts/static-checks.sh (CI runs it).
[ "${QUORIX_STATIC_CHECKS:-OFF}" = "ON" ] && packages+=(clang-tidy cppcheck)
# bench/run.sh takes the peak memory from GNU time.
[ "${QUORIX_BENCH:-OFF}" = "ON" ] && packages+=(libbenchmark-dev time)
# The browser that renders a web page in the tests: optional (without it that
# test is skipped), installed for CI and with QUORIX_BROWSER_TESTS=ON.
if [ "${CI:-}" = "true" ] || [ "${QUORIX_BROWSER_TESTS:-OFF}" = "ON" ]; then packages+=(chromium); fi
# The Windows cross build and its tests under Wine (scripts/build-windows.sh).
[ "${QUORIX_WINDOWS:-OFF}" = "ON" ] && packages+=(g++-mingw-w64-x86-64-posix googletest wine64 wine)
[ "${QUORIX_FUZZ:-OFF}" = "ON" ] && packages+=(clang)

missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  run=()
elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
  run=(sudo)
else
  echo "quorix: these Debian packages are missing: ${missing[*]}" >&2
  echo "install them with:  sudo apt-get install -y ${missing[*]}" >&2
  exit 1
fi
echo "quorix: installing ${missing[*]}"
"${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null ||
  { "${run[@]}" apt-get update -q >/dev/null && "${run[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -q "${missing[@]}" >/dev/null; }
