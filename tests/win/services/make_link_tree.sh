#!/bin/sh
# Lays out the link tree that files_test's RemoveFolderTreeLinks expects.
# No symlink to a file: Wine shows one as a plain file and deletes its
# target through it, which no Windows program can tell from a file.
set -e
base="$1"
rm -rf "$base"
mkdir -p "$base/victim" "$base/doomed/sub"
echo keep > "$base/victim/keep.txt"
echo x > "$base/doomed/file.txt"
echo x > "$base/doomed/sub/inner.txt"
ln -s ../victim "$base/doomed/dirlink"
ln -s victim "$base/toplink"
