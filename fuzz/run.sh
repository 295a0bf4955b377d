#!/usr/bin/env bash
# Runs the fuzzing harnesses of a build folder configured with -DKL_FUZZ=ON.
#
#   fuzz/run.sh ci <build>              replay the seeds and every kept reproducer of
#                                       fuzz/regressions/<format>/, then a fixed number of runs
#                                       with a fixed seed per harness; fails on any finding
#   fuzz/run.sh long <build> <seconds>  fuzz every harness for that many seconds, keeping the
#                                       corpus in <build>/fuzz/corpus/<format>/ and every new
#                                       crash in fuzz/regressions/<format>/
#
# The harnesses run in parallel, FUZZ_JOBS at a time (default: the number of processors).
# FUZZ_ARTIFACTS puts the crash files of a long run elsewhere (default fuzz/regressions);
# FUZZ_FORMATS names the harnesses to run (default: all, e.g. FUZZ_FORMATS="stl obj ply").
set -euo pipefail
cd "$(dirname "$0")/.."

mode=${1:?usage: fuzz/run.sh ci|long <build> [seconds]}
build=${2:?usage: fuzz/run.sh ci|long <build> [seconds]}
bin=$build/fuzz
jobs=${FUZZ_JOBS:-$(nproc 2>/dev/null || echo 4)}
# The harnesses write and sync a few files per input: keep them (and libFuzzer's own work files)
# in memory where there is a memory file system, in a folder of this run that goes with it (a
# harness stopped by a finding leaves its files behind).
base=${TMPDIR:-}
if [ -z "$base" ] && [ -w /dev/shm ]; then base=/dev/shm; fi
TMPDIR=$(mktemp -d "${base:-/tmp}/kivofuzz.XXXXXX")
export TMPDIR
trap 'rm -rf "$TMPDIR"' EXIT
formats=(${FUZZ_FORMATS:-meshblock settings pathblock tool strategy supports machine ppo relief stl cyl zyl obj ply project view calc})

# Runs of the fixed-seed stage of CI, per harness: each takes about half a minute on one core.
declare -A ci_runs=(
    [meshblock]=6000 [settings]=40000 [pathblock]=40000 [tool]=30000 [strategy]=40000
    [supports]=40000 [machine]=40000 [ppo]=40000 [relief]=2500 [stl]=4000 [cyl]=2500
    [zyl]=2500 [obj]=3000 [ply]=3000 [project]=6000 [view]=40000 [calc]=3000)

# Seconds one input may take in CI before it counts as a finding. The calculation harness bounds
# its work by what it costs (a large tool over a scan), so an input of it that runs long is a
# regression there too.
declare -A ci_timeout=([calc]=10)

dict_of() { # the dictionary of a text format
    case $1 in
        stl|obj|ply) echo "-dict=fuzz/dict/$1.dict" ;;
    esac
}

ci_one() { # format: replay, then the fixed run
    local f=$1 log=$build/fuzz/logs/$1.log
    local inputs=("$bin/seeds/$f")
    [ -d "fuzz/regressions/$f" ] && inputs+=("fuzz/regressions/$f")
    local corpus=$build/fuzz/ci-corpus/$f timeout=${ci_timeout[$f]:-60}
    rm -rf "$corpus" && mkdir -p "$corpus"
    {
        echo "== $f: replay of the seeds and the kept reproducers"
        "$bin/fuzz_$f" -runs=0 -timeout="$timeout" -artifact_prefix="$build/fuzz/logs/$f-" "${inputs[@]}" &&
        echo "== $f: ${ci_runs[$f]} runs with seed 1" &&
        "$bin/fuzz_$f" -seed=1 -runs="${ci_runs[$f]}" -timeout="$timeout" -rss_limit_mb=4096 \
            -artifact_prefix="$build/fuzz/logs/$f-" $(dict_of "$f") "$corpus" "${inputs[@]}"
    } >"$log" 2>&1
    local rc=$?
    if [ $rc -eq 0 ]; then
        echo "fuzz $f: passed ($(grep -o '^Done [0-9]* runs' "$log" | tail -1 | cut -d' ' -f2) runs)"
    else
        echo "fuzz $f: FAILED, see $log"
        grep -E 'broken promise|runtime error|ERROR: (AddressSanitizer|libFuzzer)|^     ' "$log" | head -8 || true
    fi
    return $rc
}

long_one() { # format seconds
    local f=$1 seconds=$2 log=$build/fuzz/logs/$1-long.log
    local corpus=$build/fuzz/corpus/$f
    local artifacts=${FUZZ_ARTIFACTS:-fuzz/regressions}/$f
    mkdir -p "$corpus" "$artifacts"
    "$bin/fuzz_$f" -fork=1 -ignore_crashes=1 -ignore_ooms=1 -ignore_timeouts=1 -timeout=60 \
        -rss_limit_mb=4096 -max_total_time="$seconds" -artifact_prefix="$artifacts/" \
        $(dict_of "$f") "$corpus" "$bin/seeds/$f" >"$log" 2>&1 || true
    # The last status line of the fork mode: "#<runs>: cov: .. exec/s <n> oom/timeout/crash: a/b/c".
    local last
    last=$(grep -E '^#[0-9]+: cov' "$log" | tail -1)
    echo "fuzz $f: $(echo "$last" | sed -E 's/^#([0-9]+):.*exec\/s ([0-9]+).*oom\/timeout\/crash: ([0-9\/]+).*/\1 runs, \2 per second, ooms\/timeouts\/crashes \3/'); log $log"
}

export -f ci_one long_one dict_of
export build bin
export ci_runs_decl="$(declare -p ci_runs ci_timeout)"
mkdir -p "$build/fuzz/logs"
case $mode in
    ci)
        printf '%s\n' "${formats[@]}" |
            xargs -P "$jobs" -I{} bash -c 'eval "$ci_runs_decl"; ci_one "$@"' _ {}
        ;;
    long)
        seconds=${3:?usage: fuzz/run.sh long <build> <seconds>}
        export seconds
        printf '%s\n' "${formats[@]}" | xargs -P "$jobs" -I{} bash -c 'long_one "$1" "$seconds"' _ {}
        echo "New reproducers, if any, are in fuzz/regressions/<format>/."
        ;;
    *)
        echo "usage: fuzz/run.sh ci|long <build> [seconds]" >&2
        exit 2
        ;;
esac
