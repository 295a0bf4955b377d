#!/usr/bin/env bash
# The depth layering of today's tree against an earlier release, on one machine, side by side:
# bench/bench_LayeringPaths.cpp is built twice (RelWithDebInfo, that target only) - once from this
# tree, once from a git worktree of the base commit made in a scratch folder, with this tree's
# benchmark source copied into it - and every case is run in a fresh process of each, interleaved
# (A, B, A, B, ...). Prints per case the median time of each side, their ratio, whether both
# layered paths are the same bit for bit (hash of every record), the records and the peak memory.
# Nothing of the base commit is committed or changed in this tree.
#
#   tools/bench_side_by_side.sh [-b BASE] [-n REPS] [-s SCRATCH] [-j JOBS] [--new REF] [--heavy]
#                               [--list] [CASE ...]
#
#   -b BASE     base commit (A), default fe98583
#   --new REF   build B from a worktree of REF instead of this tree as it is on disk (uncommitted
#               changes included)
#   -n REPS     runs of each case on each side, default 3
#   -s SCRATCH  scratch folder for the worktrees, the builds and the results, default
#               ${TMPDIR:-/tmp}/kivo-side-by-side
#   -j JOBS     build jobs, default 8
#   --heavy     also the Heavy cases (about 17 M points each; a few GB of memory)
#   --list      list the cases and stop
#   CASE        case names as --list shows them (Bust100k/Depth5/BothWays, ...); default every
#               case (without the Heavy ones unless --heavy)
#
# Example: tools/bench_side_by_side.sh -b fe98583 -n 3
set -euo pipefail

BASE=fe98583
NEW=
REPS=3
SCRATCH=${TMPDIR:-/tmp}/kivo-side-by-side
JOBS=8
HEAVY=0
LIST=0
CASES=()
while [ $# -gt 0 ]; do
    case "$1" in
    -b) BASE=$2; shift 2 ;;
    --new) NEW=$2; shift 2 ;;
    -n) REPS=$2; shift 2 ;;
    -s) SCRATCH=$2; shift 2 ;;
    -j) JOBS=$2; shift 2 ;;
    --heavy) HEAVY=1; shift ;;
    --list) LIST=1; shift ;;
    -h|--help) sed -n '2,25p' "$0"; exit 0 ;;
    -*) echo "unknown option $1" >&2; exit 2 ;;
    *) CASES+=("$1"); shift ;;
    esac
done

REPO=$(cd "$(dirname "$0")/.." && pwd)
BENCH_SRC=bench/bench_LayeringPaths.cpp
# What the benchmark source needs beside the libraries, copied into the base tree where missing.
BENCH_SUPPORT=(tests/support/PeakMemory.h)
mkdir -p "$SCRATCH"
SCRATCH=$(cd "$SCRATCH" && pwd)

# A worktree of commit $1 at $2 (made once, then only checked out again when the commit differs).
worktree_at() {
    local ref=$1 dir=$2 sha
    sha=$(git -C "$REPO" rev-parse --verify "$ref^{commit}")
    if [ -d "$dir" ] && [ "$(git -C "$dir" rev-parse HEAD 2>/dev/null)" = "$sha" ]; then
        git -C "$dir" checkout -q -- . # drop the benchmark copied in before
    else
        if [ -d "$dir" ]; then git -C "$REPO" worktree remove --force "$dir"; fi
        git -C "$REPO" worktree add -q --detach "$dir" "$sha"
    fi
    cp "$REPO/$BENCH_SRC" "$dir/$BENCH_SRC"
    for f in "${BENCH_SUPPORT[@]}"; do
        [ -e "$dir/$f" ] || { mkdir -p "$dir/$(dirname "$f")"; cp "$REPO/$f" "$dir/$f"; }
    done
}

build() { # source dir, build dir
    # A build folder made from another source tree is made anew.
    if [ -f "$2/CMakeCache.txt" ] &&
        ! grep -qx "CMAKE_HOME_DIRECTORY:INTERNAL=$(cd "$1" && pwd)" "$2/CMakeCache.txt"; then
        rm -rf "$2" && mkdir -p "$2"
    fi
    cmake -S "$1" -B "$2" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >"$2.configure.log" 2>&1 ||
        { cat "$2.configure.log" >&2; exit 1; }
    cmake --build "$2" -j "$JOBS" --target bench_LayeringPaths >"$2.build.log" 2>&1 ||
        { tail -50 "$2.build.log" >&2; exit 1; }
}

echo "A: $BASE ($(git -C "$REPO" rev-parse --short "$BASE^{commit}"))" >&2
worktree_at "$BASE" "$SCRATCH/base"
if [ -n "$NEW" ]; then
    echo "B: $NEW ($(git -C "$REPO" rev-parse --short "$NEW^{commit}"))" >&2
    worktree_at "$NEW" "$SCRATCH/new"
    NEW_SRC=$SCRATCH/new
else
    echo "B: this tree, $REPO ($(git -C "$REPO" rev-parse --short HEAD)$(git -C "$REPO" diff --quiet HEAD -- || echo ', with uncommitted changes'))" >&2
    NEW_SRC=$REPO
fi
echo "building both (logs in $SCRATCH) ..." >&2
mkdir -p "$SCRATCH/build-base" "$SCRATCH/build-new"
build "$SCRATCH/base" "$SCRATCH/build-base"
build "$NEW_SRC" "$SCRATCH/build-new"
EXE_A=$SCRATCH/build-base/bench/bench_LayeringPaths
EXE_B=$SCRATCH/build-new/bench/bench_LayeringPaths

ALL=()
while IFS= read -r t; do
    # The side by side is of layerings that succeed; the refusals (Refuse/...) are run by hand.
    [[ $t == Layer/* ]] || continue
    t=${t#Layer/}
    t=${t%%/iterations:*}
    ALL+=("$t")
done < <("$EXE_B" --benchmark_list_tests)
if [ $LIST = 1 ]; then printf '%s\n' "${ALL[@]}"; exit 0; fi
if [ ${#CASES[@]} = 0 ]; then
    for c in "${ALL[@]}"; do
        if [ $HEAVY = 1 ] || [[ $c != Heavy/* ]]; then CASES+=("$c"); fi
    done
fi

OUT=$SCRATCH/results-$(date +%Y%m%d-%H%M%S)
# Each side keeps its compensated paths for its later runs (the first run of a case compensates).
mkdir -p "$OUT" "$OUT/cache-A" "$OUT/cache-B"
regex_of() { printf '^Layer/%s/iterations' "$(printf '%s' "$1" | sed 's/[.[\*^$()+?{|]/\\&/g')"; }
run() { # side, exe, case, rep
    local file
    file=$OUT/$(printf '%s' "$3" | tr '/' '_').$1.$4.json
    KIVO_LAYERBENCH_CACHE=$OUT/cache-$1 "$2" --benchmark_filter="$(regex_of "$3")" --benchmark_format=json --benchmark_out="$file" \
        --benchmark_out_format=json >/dev/null 2>"$file.err" || echo "  $1 failed: see $file.err" >&2
}
START=$(date +%s)
for ((r = 1; r <= REPS; ++r)); do
    for c in "${CASES[@]}"; do
        echo "[$(( $(date +%s) - START )) s] run $r/$REPS  $c" >&2
        run A "$EXE_A" "$c" "$r"
        run B "$EXE_B" "$c" "$r"
    done
done

rm -rf "$OUT/cache-A" "$OUT/cache-B"
printf '%s\n' "${CASES[@]}" >"$OUT/cases"
python3 - "$OUT" "$REPS" "$BASE" "${NEW:-this tree}" <<'EOF'
import json, os, statistics, sys
out, reps, base, new = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4]
cases = open(os.path.join(out, "cases")).read().split("\n")[:-1]

def runs(case, side):
    got = []
    for r in range(1, reps + 1):
        f = os.path.join(out, "%s.%s.%d.json" % (case.replace("/", "_"), side, r))
        try:
            b = json.load(open(f))["benchmarks"]
        except (OSError, ValueError, KeyError):
            continue
        for x in b:
            if x.get("error_occurred"):
                got.append({"error": x.get("error_message", "error")})
            elif x.get("run_type", "iteration") == "iteration":
                got.append(x)
    return got

head = ("case", "A s", "B s", "B/A", "same path", "records A", "records B", "layers", "peak MB A", "peak MB B")
rows = []
for c in cases:
    a, b = runs(c, "A"), runs(c, "B")
    ok_a = [x for x in a if "error" not in x]
    ok_b = [x for x in b if "error" not in x]
    def med(v):
        return statistics.median(x["real_time"] / 1000.0 for x in v) if v else float("nan")
    def one(v, k, fmt):
        vals = sorted({fmt % x[k] for x in v if k in x})
        return "/".join(vals) if vals else "-"
    ma, mb = med(ok_a), med(ok_b)
    fps_a = {x.get("label", "").split()[0] for x in ok_a}
    fps_b = {x.get("label", "").split()[0] for x in ok_b}
    ins = {x.get("label", " ").split()[-1] for x in ok_a + ok_b}
    if not ok_a or not ok_b:
        same = "failed"
    elif len(fps_a) == 1 and fps_a == fps_b:
        same = "yes"
    else:
        same = "NO" if len(ins) == 1 else "NO (inputs differ)"
    peak = lambda v: "%.0f" % max(x["peakMB"] for x in v) if v else "-"
    rows.append((c, "%.2f" % ma, "%.2f" % mb, "%.2f" % (mb / ma) if ok_a and ok_b else "-", same,
                 one(ok_a, "records", "%.0f"), one(ok_b, "records", "%.0f"), one(ok_b or ok_a, "layers", "%.0f"),
                 peak(ok_a), peak(ok_b)))
w = [max(len(str(r[i])) for r in rows + [head]) for i in range(len(head))]
print("A = %s, B = %s; median of %d runs each, wall time of the layering alone" % (base, new, reps))
for r in [head] + rows:
    print("  ".join(str(v).ljust(w[i]) if i == 0 else str(v).rjust(w[i]) for i, v in enumerate(r)))
print("results: %s" % out)
EOF
