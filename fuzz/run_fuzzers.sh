#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build for the given number of seconds, all at
# once. Each starts from its committed seeds (fuzz/corpus/<target>, never written)
# and keeps what it finds in the build directory. Fails when any target finds a crash,
# a leak, a hang or a property that does not hold; the input is then in
# <build>/fuzz-artifacts/.
set -euo pipefail

build=${1:?usage: run_fuzzers.sh BUILD_DIR SECONDS}
seconds=${2:?usage: run_fuzzers.sh BUILD_DIR SECONDS}
source_dir=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$build" && pwd)

# The longest input worth trying per target: the configuration readers take files
# of up to 10,000 bytes behind their two selector bytes.
max_len() {
    case "$1" in
        bbs_config_fuzz) echo 10002 ;;
        *) echo 4096 ;;
    esac
}

targets=()
for binary in "$build"/fuzz/*_fuzz; do
    [ -x "$binary" ] && targets+=("$(basename "$binary")")
done
if [ ${#targets[@]} -eq 0 ]; then
    echo "no fuzz targets in $build/fuzz" >&2
    exit 1
fi

mkdir -p "$build/fuzz-artifacts" "$build/fuzz-logs"
pids=()
for target in "${targets[@]}"; do
    mkdir -p "$build/fuzz-corpus/$target"
    "$build/fuzz/$target" "$build/fuzz-corpus/$target" "$source_dir/corpus/$target" \
        -max_total_time="$seconds" -max_len="$(max_len "$target")" -timeout=10 -rss_limit_mb=2048 \
        -artifact_prefix="$build/fuzz-artifacts/$target-" -print_final_stats=1 \
        >"$build/fuzz-logs/$target.log" 2>&1 &
    pids+=($!)
done

failed=0
for index in "${!targets[@]}"; do
    target=${targets[$index]}
    if wait "${pids[$index]}"; then
        echo "$target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$build/fuzz-logs/$target.log" | grep -o '[0-9]*$') runs, no failure"
    else
        failed=1
        echo "$target FAILED; the log ends:" >&2
        tail -n 40 "$build/fuzz-logs/$target.log" >&2
    fi
done
exit $failed
