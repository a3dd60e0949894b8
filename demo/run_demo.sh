#!/usr/bin/env bash
# Runs glypher on the sample BBS beside this script, in a scratch copy: once for
# RemoteAccess (CONFIG.RA) and once for ProBoard (CONFIG.PRO), then says which byte
# of each configuration file the run changed. The samples here are never touched.
#
# GLYPHER_BIN names the program to run; without it the program is built first.
set -euo pipefail

demo_dir="$(cd "$(dirname "$0")" && pwd)"
root_dir="$(dirname "$demo_dir")"

if [ -z "${GLYPHER_BIN:-}" ]; then
    make -C "$root_dir" all
    GLYPHER_BIN="$root_dir/build/glypher"
fi

# The scratch directory is the BBS's drive C:, so nothing outside it is looked at.
scratch="$(mktemp -d "${TMPDIR:-/tmp}/glypher-demo.XXXXXX")"
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/BBS" "$scratch/RA" "$scratch/PB"
cp "$demo_dir/glypher.ctl" "$scratch/BBS/"
cp "$demo_dir/CONFIG.RA" "$scratch/RA/"
cp "$demo_dir/CONFIG.PRO" "$scratch/PB/"
chmod u+w "$scratch"/*/*

# Exactly the entries the run needs, plus what the terminal needs to draw.
run_glypher() {
    local passed=()
    for name in TERM COLORTERM LANG LC_ALL LC_CTYPE; do
        if [ -n "${!name:-}" ]; then passed+=("$name=${!name}"); fi
    done
    (cd "$scratch/BBS" && env -i "${passed[@]}" GLYPHER_DRIVE_C="$scratch" GLYPHER='C:\BBS' "$@" "$GLYPHER_BIN")
}

# One line per changed byte: where it is and what it was and is now.
describe_change() {
    local original="$1" changed="$2" name="$3" found=0
    while read -r position old new; do
        found=1
        printf '%s: byte at offset %d changed from 0x%02X (%b) to 0x%02X (%b)\n' \
            "$name" $((position - 1)) "0$old" "\\0$old" "0$new" "\\0$new"
    done < <(cmp -l "$original" "$changed" || true)
    if [ "$found" -eq 0 ]; then
        printf '%s: no byte changed\n' "$name"
    fi
}

run_glypher RA='C:\RA'
describe_change "$demo_dir/CONFIG.RA" "$scratch/RA/CONFIG.RA" CONFIG.RA

if [ -t 0 ] && [ -t 1 ]; then
    read -r -p "Press Enter to run it for ProBoard. " _
fi

run_glypher PROBOARD='C:\PB'
describe_change "$demo_dir/CONFIG.PRO" "$scratch/PB/CONFIG.PRO" CONFIG.PRO
