#!/usr/bin/env bash
# Coverage-guided fuzzing of the code that parses outside bytes (the datagram parser, the
# integer conversion, the per-user store file) with libFuzzer, ASan and UBSan under clang.
#
#   scripts/fuzz.sh                 every committed input once, then each target for
#                                   FUZZ_SECONDS (default 60) seconds
#   scripts/fuzz.sh --regressions   only every committed input once (seed corpora and
#                                   fuzz/regressions/<target>/)
#
# The seed corpus in fuzz/corpus/<target>/ is copied to a temporary working corpus, so the
# repository's files stay as they are. An input that crashes, leaks or times out is kept in
# fuzz/crashes/<target>/ and the script fails; once understood and fixed, it belongs in
# fuzz/regressions/<target>/, which every later run replays.
set -euo pipefail
cd "$(dirname "$0")/.."

mode=fuzz
case "${1:-}" in
  "") ;;
  --regressions) mode=regressions ;;
  *) echo "usage: $0 [--regressions]" >&2; exit 2 ;;
esac
seconds=${FUZZ_SECONDS:-60}
dir=build-fuzz
targets=(fuzz_syslog_message fuzz_str_to_int fuzz_store_file)

echo "=== $dir ==="
CC=clang CXX=clang++ cmake -S . -B "$dir" -G Ninja -Wno-dev -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DQUILLMERE_FUZZ=ON -DQUILLMERE_GUI=OFF -DQUILLMERE_TESTS=OFF >/dev/null
cmake --build "$dir" -j "$(nproc)" --target "${targets[@]}"

export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=()
summary=()

# Every committed input of a target, run once.
replay() {  # target
  local target=$1 inputs=()
  mapfile -d '' inputs < <(find "fuzz/corpus/$target" "fuzz/regressions/$target" -type f \
    ! -name '.*' -print0 2>/dev/null | sort -z)
  [[ ${#inputs[@]} -eq 0 ]] && return 0
  echo "--- $target: replaying ${#inputs[@]} committed inputs"
  if ! "$dir/fuzz/$target" "${inputs[@]}" >"$work/$target.replay.log" 2>&1; then
    tail -n 40 "$work/$target.replay.log"
    echo "FAILED: $target crashes on a committed input (log above)"
    failed+=("$target (committed input)")
    return 1
  fi
}

fuzz() {  # target
  local target=$1 crashes="fuzz/crashes/$1" corpus="$work/$1.corpus" log="$work/$1.log"
  mkdir -p "$crashes" "$corpus"
  cp -- "fuzz/corpus/$target"/* "$corpus"/ 2>/dev/null || true
  echo "--- $target: fuzzing for $seconds s"
  local status=0
  "$dir/fuzz/$target" -max_total_time="$seconds" -max_len=9000 -timeout=10 \
    -print_final_stats=1 -artifact_prefix="$crashes/" "$corpus" >"$log" 2>&1 || status=$?

  local execs rate final
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -n 1)
  final=$(grep -E '^#[0-9]+.*(DONE|pulse|NEW|REDUCE|INITED)' "$log" | tail -n 1 || true)
  local cov ft corp
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$final")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$final")
  corp=$(sed -n 's/.* corp: \([^ ]*\).*/\1/p' <<<"$final")
  summary+=("$(printf '%-20s executions %-10s exec/s %-8s cov %-6s ft %-6s corpus %s' \
    "$target" "${execs:-?}" "${rate:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}")")

  if [[ $status -ne 0 ]]; then
    grep -B 2 -A 30 -E 'ERROR: |runtime error|invariant broken|deadly signal' "$log" | head -n 60 || tail -n 40 "$log"
    echo "FAILED: $target (exit $status); inputs kept in $crashes/:"
    ls -l "$crashes"
    echo "minimise with: $dir/fuzz/$target -minimize_crash=1 -runs=100000 <input>"
    failed+=("$target")
  fi
  rmdir "$crashes" 2>/dev/null || true  # nothing found: leave no empty folder
}

for target in "${targets[@]}"; do
  replay "$target" || continue
  [[ $mode == fuzz ]] && fuzz "$target"
done

if [[ ${#summary[@]} -gt 0 ]]; then
  echo "=== fuzzing summary (${seconds} s per target; corpus = inputs/bytes) ==="
  printf '%s\n' "${summary[@]}"
fi
if [[ ${#failed[@]} -gt 0 ]]; then
  echo "fuzzing FAILED: ${failed[*]}"
  exit 1
fi
echo "fuzzing passed"
