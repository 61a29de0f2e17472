#!/usr/bin/env sh
# hata_ayiklama_ayir.sh <objcopy> <program>: moves a linked Windows program's debug sections into
# .debug/<name>.debug beside it (where debuggers and Wine's own look for them) and leaves a link to
# that file. Wine reads a program's whole image at every start, debug sections included: for a
# large test binary that was most of each test's cost.
set -eu
objcopy=$1
program=$2
dizin=$(dirname "$program")/.debug
ayri="$dizin/$(basename "$program").debug"
mkdir -p "$dizin"
"$objcopy" --only-keep-debug "$program" "$ayri"
"$objcopy" --strip-debug --add-gnu-debuglink="$ayri" "$program"
