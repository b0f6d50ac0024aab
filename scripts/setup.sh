#!/usr/bin/env bash
# Installs what the build and the tests need on a Debian machine, only where it is missing.
# Outside tools used as oracles are installed too; tests skip cleanly without them.
set -u

BUILD_PKGS=(build-essential cmake ninja-build ccache pkg-config git
  libgtest-dev libgmock-dev libbenchmark-dev
  qt6-base-dev libqscintilla2-qt6-dev qt6-translations-l10n libqscintilla2-qt6-l10n
  zlib1g-dev liblzma-dev libzstd-dev zstd clang libclang-rt-14-dev)
ORACLE_PKGS=(sdcc sdcc-ucsim simavr libsimavr-dev avra binutils-avr gputils nasm
  libx86emu-dev binutils srecord binutils-arm-none-eabi d52 python3-intelhex xvfb python3-unicorn
  iverilog yosys)

missing=()
for p in "${BUILD_PKGS[@]}" "${ORACLE_PKGS[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  [ "$(id -u)" -ne 0 ] && command -v sudo >/dev/null && SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq >/dev/null 2>&1 || true
  # Build packages are required; oracles are best effort one by one.
  bmissing=()
  for p in "${missing[@]}"; do
    for b in "${BUILD_PKGS[@]}"; do [ "$p" = "$b" ] && bmissing+=("$p"); done
  done
  if [ ${#bmissing[@]} -gt 0 ]; then
    $SUDO apt-get install -y -qq "${bmissing[@]}" >/dev/null || { echo "setup: could not install ${bmissing[*]}" >&2; exit 1; }
  fi
  for p in "${missing[@]}"; do
    case " ${bmissing[*]} " in *" $p "*) continue;; esac
    $SUDO apt-get install -y -qq "$p" >/dev/null 2>&1 || echo "setup: oracle package $p not installed; its tests will skip"
  done
fi
exit 0
