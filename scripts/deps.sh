#!/usr/bin/env bash
# Installs the Debian 12 packages that are missing. Usage: deps.sh [app|package|test]
set -euo pipefail

app_packages=(
    cmake ninja-build g++ pkg-config
    qt6-base-dev qt6-base-dev-tools qt6-pdf-dev qt6-svg-dev qt6-qpa-plugins libgl-dev
    libqt6sql6-sqlite # the print history's database driver
    qcoro-qt6-dev libyaml-dev libqpdf-dev libcups2-dev
    fonts-noto-cjk
    libzip-dev                # the OFD container (ZIP), read from memory under our own limits
    qt6-image-formats-plugins # TIFF and WebP photos and scans beside Qt's own JPEG, PNG, BMP
    fonts-liberation          # metric stand-ins for the Latin office fonts OFD invoices name
    qt6-translations-l10n # Qt's own dialogs and buttons in Chinese
    help2man # the man pages, made from the programs' --help at each build
    libzxing-dev # the QR codes of invoices, read from page renders in the workers (the OFD tests read one back)
    libxlsxwriter-dev # the claim summary as a real .xlsx: number cells, formats, a formula
    libisal-dev # the page planes' deflate: many times faster than zlib's fastest on page renders
)
# Making the Debian package (scripts/package.sh): cpack's dependency list needs dpkg-shlibdeps and file.
package_packages=(dpkg-dev file)
test_packages=(
    xvfb xauth xdotool
    clang libclang-rt-14-dev
    cups cups-client # the print tests' private CUPS server (scripts/cups-test-server.sh)
    unzip # the summary test reads the .xlsx it wrote, a ZIP of XML
    # The package test (scripts/test-package.sh): the package's tools and the desktop's validators.
    "${package_packages[@]}" desktop-file-utils appstream
)

wanted=("${app_packages[@]}")
case "${1:-app}" in
package) wanted+=("${package_packages[@]}") ;;
test) wanted+=("${test_packages[@]}") ;;
esac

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
