#!/usr/bin/env bash
# Makes the window icon and the QR picture committed under assets/.
# Needs python3, qrencode and ImageMagick (scripts/setup installs them).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
out="$here/assets"
url="${1:-https://download.example.invalid/velmora/android}"

python3 "$here/tools/make_icon.py" "$out/app.ico"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
# QR of the download link, error correction H so a logo may cover the centre.
qrencode -l H -s 10 -m 2 -o "$tmp/qr.png" "$url"
# 400 x 400, 8-bit RGB (colour type 2), no metadata, so the bytes are stable.
convert "$tmp/qr.png" -filter point -resize 400x400! -type TrueColor \
  -define png:color-type=2 -define png:bit-depth=8 -strip "PNG24:$out/qr.png"
echo "assets: $(stat -c %s "$out/app.ico") bytes icon, $(stat -c %s "$out/qr.png") bytes QR picture"
