#!/usr/bin/env bash
# Installs the Debian packages that building, testing and running need, when
# any of them is missing. Safe to run again: with everything present it only
# checks and exits.
set -euo pipefail

PACKAGES=(
  cmake ninja-build ccache pkg-config g++ binutils clang libclang-rt-14-dev
  libsqlite3-dev libicu-dev libxml2-dev libcurl4-openssl-dev libssl-dev
  libplist-dev libcpp-httplib-dev libedit-dev libacl1-dev acl
  googletest libgmock-dev libgtest-dev libbenchmark-dev
  tzdata ca-certificates openssl tmux
)

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

echo "setup: installing missing packages: ${missing[*]}"
SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if command -v sudo >/dev/null 2>&1; then
    SUDO="sudo"
  else
    echo "setup: missing packages (${missing[*]}) and not root; install them or run as root" >&2
    exit 1
  fi
fi

export DEBIAN_FRONTEND=noninteractive
if ! $SUDO apt-get update -qq; then
  echo "setup: apt-get update failed; cannot install: ${missing[*]}" >&2
  exit 1
fi
if ! $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"; then
  echo "setup: apt-get install failed for: ${missing[*]}" >&2
  exit 1
fi
echo "setup: done"
