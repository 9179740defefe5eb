#!/bin/sh
# Lays out the link tree that files_test's link tests expect.
# No symlink to a file: Wine shows one as a plain file and deletes its
# target through it, which no Windows program can tell from a file.
set -e
base="$1"
rm -rf "$base"
mkdir -p "$base/victim/sub" "$base/doomed/sub" "$base/empty-victim" "$base/lookalike/Ðata" \
  "$base/lookalike-victim"
echo keep > "$base/victim/keep.txt"
echo keep > "$base/victim/sub/keep.txt"
echo keep > "$base/lookalike-victim/keep.txt"
echo x > "$base/doomed/file.txt"
echo x > "$base/doomed/sub/inner.txt"
echo x > "$base/lookalike/Ðata/inner.txt"
ln -s ../victim "$base/doomed/dirlink"
ln -s ../empty-victim "$base/doomed/emptylink"
ln -s victim "$base/toplink"
# "Ðata" is shown as "Data" in code page 936: a link of that very name
# beside it must not be taken for it.
ln -s ../lookalike-victim "$base/lookalike/Data"
# A folder of another account (Wine reports a folder of another Unix user
# as owned by someone else); only where the set-up may change owners.
mkdir -p "$base/other-owner"
chown nobody "$base/other-owner" 2>/dev/null || rmdir "$base/other-owner"
