#!/usr/bin/env bash
# Builds the Debian package from a finished build, unpacks it into a scratch root and checks it as a user
# would meet it: its control fields and file list, the installed programs run from the installed paths
# (tessavo-impose imposes two invoices with the installed PDF worker), the man page in step with
# --help, and the desktop entry and metainfo through the desktop's own validators. No network, no display.
# Usage: test-package.sh BUILD_DIR VERSION   (CTest runs it as package_install)
set -euo pipefail
build="${1:?usage: $0 BUILD_DIR VERSION}"
version="${2:?usage: $0 BUILD_DIR VERSION}"
app_id=example.tessavo.Tessavo
export LC_ALL=C.UTF-8

scratch="$(mktemp -d "${TMPDIR:-/tmp}/tessavo-package.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
failures=0
fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# write_pdf FILE WIDTH HEIGHT: a one-page PDF of that size in points, a framed box drawn on it.
write_pdf() {
    local file="$1" width="$2" height="$3"
    local content="0.2 w 20 20 $((width - 40)) $((height - 40)) re S"
    local -a objects=(
        "<< /Type /Catalog /Pages 2 0 R >>"
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>"
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 $width $height] /Contents 4 0 R /Resources << >> >>"
        "<< /Length ${#content} >>"$'\n'"stream"$'\n'"$content"$'\n'"endstream"
    )
    local body="%PDF-1.4"$'\n' offsets=() i
    for i in "${!objects[@]}"; do
        offsets+=("${#body}")
        body+="$((i + 1)) 0 obj"$'\n'"${objects[$i]}"$'\n'"endobj"$'\n'
    done
    local xref="${#body}"
    body+="xref"$'\n'"0 $((${#objects[@]} + 1))"$'\n'"0000000000 65535 f "$'\n'
    for i in "${offsets[@]}"; do
        body+="$(printf '%010d 00000 n ' "$i")"$'\n'
    done
    body+="trailer"$'\n'"<< /Size $((${#objects[@]} + 1)) /Root 1 0 R >>"$'\n'
    body+="startxref"$'\n'"$xref"$'\n'"%%EOF"$'\n'
    printf '%s' "$body" >"$file"
}

echo "== cpack"
# Into the scratch folder: a package (or its staging) already in the build folder is left alone.
(cd "$build" && cpack -G DEB -B "$scratch/package" >"$scratch/cpack.log" 2>&1) || {
    cat "$scratch/cpack.log" >&2
    exit 1
}
arch="$(dpkg --print-architecture)"
deb="$scratch/package/tessavo_${version}_${arch}.deb"
[[ -f "$deb" ]] || {
    ls -l "$scratch/package" >&2
    echo "FAIL: no $deb" >&2
    exit 1
}

echo "== control fields"
field() { dpkg-deb --field "$deb" "$1"; }
[[ "$(field Package)" == tessavo ]] || fail "Package is '$(field Package)'"
[[ "$(field Version)" == "$version" ]] || fail "Version is '$(field Version)', not $version"
[[ "$(field Architecture)" == "$arch" ]] || fail "Architecture is '$(field Architecture)'"
[[ -n "$(field Maintainer)" ]] || fail "no Maintainer"
[[ "$(field Description)" == *tessavo-impose* ]] || fail "the Description says nothing of tessavo-impose"
depends="$(field Depends)"
# From dpkg-shlibdeps (the libraries the programs link), then the ones loaded at run time.
for package in libc6 libqt6widgets6 libqt6pdf6 libqt6network6 libqt6svg6 libqpdf29 libyaml-0-2 \
    libcups2 libzip4 fonts-noto-cjk qt6-qpa-plugins libqt6sql6-sqlite qt6-image-formats-plugins fonts-liberation; do
    [[ ", $depends," == *", $package"[\ ,]* ]] || fail "Depends lacks $package: $depends"
done

echo "== file list"
expected="$scratch/expected-files"
{
    echo ./usr/bin/tessavo
    echo ./usr/bin/tessavo-impose
    echo ./usr/libexec/tessavo/tessavo-pdf-worker
    echo "./usr/share/applications/$app_id.desktop"
    echo "./usr/share/metainfo/$app_id.metainfo.xml"
    echo "./usr/share/icons/hicolor/scalable/apps/$app_id.svg"
    for size in 16 24 32 48 64 128 256; do
        echo "./usr/share/icons/hicolor/${size}x${size}/apps/$app_id.png"
    done
    echo ./usr/share/man/man1/tessavo.1.gz
    echo ./usr/share/man/man1/tessavo-impose.1.gz
    echo ./usr/share/doc/tessavo/copyright
    echo ./usr/share/doc/tessavo/examples/config.yaml
} | sort >"$expected"
dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sort >"$scratch/files"
diff -u "$expected" "$scratch/files" || fail "the package's files differ from the expected list (above)"
dpkg-deb --contents "$deb" | awk '$1 ~ /^-/ && $2 != "root/root" { print }' | grep . &&
    fail "files not owned by root"

root="$scratch/root"
dpkg -x "$deb" "$root"
bin="$root/usr/bin"
for program in "$bin/tessavo" "$bin/tessavo-impose" "$root/usr/libexec/tessavo/tessavo-pdf-worker"; do
    [[ -x "$program" ]] || fail "$program is not executable"
done

echo "== the installed programs"
# Away from any window system and from the user's own folders.
export HOME="$scratch/home" XDG_CONFIG_HOME="$scratch/home/.config" XDG_DATA_HOME="$scratch/home/.local/share"
export XDG_RUNTIME_DIR="$scratch/runtime"
mkdir -p "$HOME" "$XDG_RUNTIME_DIR"
chmod 0700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM
"$bin/tessavo-impose" --help >"$scratch/impose-help" || fail "tessavo-impose --help failed"
head -n 1 "$scratch/impose-help" | grep -q '^Usage: tessavo-impose ' || fail "tessavo-impose --help: no usage line"
[[ "$("$bin/tessavo" --version)" == "tessavo $version" ]] || fail "tessavo --version: '$("$bin/tessavo" --version)'"
"$bin/tessavo" --help >"$scratch/app-help" || fail "tessavo --help failed"

# Each page states every option its program's --help names (help2man writes "-" as "\-").
check_man_page() {
    local page="$1" help="$2" option
    zcat "$page" | sed 's/\\-/-/g' >"$scratch/man.txt"
    grep -q '^\.TH ' "$scratch/man.txt" || fail "$page is not a man page"
    for option in $(grep -oE '(^|[[:space:]\[])--?[a-z][a-z-]*' "$help" | tr -d ' [' | sort -u); do
        grep -qF -- "$option" "$scratch/man.txt" || fail "$page lacks $option"
    done
}
check_man_page "$root/usr/share/man/man1/tessavo-impose.1.gz" "$scratch/impose-help"
check_man_page "$root/usr/share/man/man1/tessavo.1.gz" "$scratch/app-help"

# The installed tessavo-impose must start the installed worker: a wrapper in its place leaves a mark and
# then becomes the worker itself.
worker="$root/usr/libexec/tessavo/tessavo-pdf-worker"
mv "$worker" "$worker.real"
cat >"$worker" <<WRAPPER
#!/bin/sh
echo "\$0" >>"$scratch/worker-started"
exec "$worker.real" "\$@"
WRAPPER
chmod 0755 "$worker"
mkdir -p "$scratch/in" "$scratch/work"
write_pdf "$scratch/in/a.pdf" 595 420
write_pdf "$scratch/in/b.pdf" 595 400
if (cd "$scratch/work" && "$bin/tessavo-impose" -o out ../in >"$scratch/impose-out" 2>"$scratch/impose-log"); then
    [[ "$(cat "$scratch/impose-out")" == out/batch_1.pdf ]] ||
        fail "tessavo-impose wrote '$(cat "$scratch/impose-out")', not out/batch_1.pdf alone"
    head -c 5 "$scratch/work/out/batch_1.pdf" | grep -q '%PDF-' || fail "batch_1.pdf is not a PDF"
    grep -q '拼版' "$scratch/impose-log" || fail "the two invoices were not paired: $(cat "$scratch/impose-log")"
else
    fail "tessavo-impose failed: $(cat "$scratch/impose-log")"
fi
[[ -s "$scratch/worker-started" ]] && ! grep -qvxF "$worker" "$scratch/worker-started" ||
    fail "the installed worker was not the one started: $(cat "$scratch/worker-started" 2>/dev/null)"

echo "== desktop entry and metainfo"
desktop="$root/usr/share/applications/$app_id.desktop"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
grep -qx 'Exec=tessavo %F' "$desktop" || fail "Exec is not 'tessavo %F'"
# The invoice files it opens: PDF first, then OFD, photos and scans.
grep -qx 'MimeType=application/pdf;application/ofd;image/jpeg;image/png;image/bmp;image/tiff;image/webp;' \
    "$desktop" || fail "MimeType does not list the invoice files"
grep -qx "Icon=$app_id" "$desktop" || fail "Icon is not $app_id"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" || fail "appstreamcli validate"

if ((failures)); then
    echo "$failures check(s) failed" >&2
    exit 1
fi
echo "The package passed every check."
