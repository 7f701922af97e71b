#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing. Usage: deps.sh [app|test]
set -euo pipefail

app_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-pdf-dev qt6-svg-dev qt6-qpa-plugins libgl-dev
    libqt6sql6-sqlite # the print history's database driver
    qcoro-qt6-dev libyaml-dev libqpdf-dev libcups2-dev
    fonts-noto-cjk
    qt6-translations-l10n # Qt's own dialogs and buttons in Chinese
)
test_packages=(
    xvfb xauth xdotool
    clang libclang-rt-14-dev
    cups cups-client # the print tests' private CUPS server (scripts/cups-test-server.sh)
)

wanted=("${app_packages[@]}")
if [[ "${1:-app}" == test ]]; then
    wanted+=("${test_packages[@]}")
fi

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

if ((${#missing[@]})); then
    echo "Installing: ${missing[*]}"
    sudo_cmd=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo_cmd=(sudo)
    fi
    "${sudo_cmd[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi
