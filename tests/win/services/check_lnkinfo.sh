#!/bin/sh
# An independent parser reads the shortcuts that shortcuts_test left:
# Windows reads a .lnk only when its structure is sound, and lnkinfo
# fails on one that is not.
set -e
dir="$1"
check() {  # file, then texts that must appear in lnkinfo's report
    file="$dir/$1"; shift
    report="$(lnkinfo -c windows-936 "$file")" || { echo "lnkinfo cannot parse $file"; exit 1; }
    for wanted in "$@"; do
        printf '%s\n' "$report" | grep -qF -- "$wanted" ||
            { echo "$file: '$wanted' missing in:"; printf '%s\n' "$report"; exit 1; }
    done
}
check lnkinfo-desktop.lnk 'D:\Velmora商城\QX\iOrbqarn.exe' 'Zephyr行情' 'orb2000.ico' \
    'Working directory		: D:\Velmora商城\QX\'
check lnkinfo-menu.lnk 'D:\Velmora商城\qarnUninstall.exe' '卸载客户端' \
    'Working directory		: D:\Velmora商城'
echo "lnkinfo read both shortcuts"
