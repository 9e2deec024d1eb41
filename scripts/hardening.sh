#!/usr/bin/env bash
# The hardening step of CI, in build folders of its own:
#  1. the core's unit tests and the fuzz regressions under AddressSanitizer
#     and UndefinedBehaviorSanitizer (no recovery: the first fault fails);
#  2. every libFuzzer target (the core's, and the command line's image
#     reading) for a fixed time, side by side, from the seed corpus in
#     fuzz/corpus, with the same sanitizers;
#  3. the render recipe's threads and the command line's (compression,
#     progress, reading beside the pattern) under ThreadSanitizer;
#  4. the hostile-call table and the headless fault tests in a real GIMP
#     with the sanitized plug-ins: a memory error aborts the plug-in (the row
#     fails), and any sanitizer report, leaks included, fails the step.  (The
#     dialog fault test stays out: GTK's and fontconfig's own leaks would
#     drown ours.)
# Clang is used when present: its UBSan also catches pointer arithmetic
# outside an object, which GCC's does not.  Exits non-zero on any failure.
#
#   QUILLMOOR_FUZZ_SECONDS  time per fuzz target (default 20)
#   QUILLMOOR_NO_GIMP=1     skip step 4
set -euo pipefail

cd "$(dirname "${BASH_SOURCE[0]}")/.."

fuzz_seconds=${QUILLMOOR_FUZZ_SECONDS:-20}
jobs=$(nproc 2>/dev/null || echo 2)
san_dir=build-sanitize
tsan_dir=build-tsan
fuzz_dir=build-fuzz
logs=$(mktemp -d "${TMPDIR:-/tmp}/quillmoor-hardening.XXXXXX")
trap 'rm -rf "$logs"' EXIT

export ASAN_OPTIONS="detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"

compilers=()
if command -v clang >/dev/null && command -v clang++ >/dev/null; then
  compilers=(-DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++)
fi
plugins=OFF
if [ "${QUILLMOOR_NO_GIMP:-0}" != 1 ] && pkg-config --exists gimp-2.0 2>/dev/null \
   && command -v gimp-console-2.10 >/dev/null; then
  plugins=ON
fi

echo "== hardening: sanitized build and unit tests"
cmake -S . -B "$san_dir" "${compilers[@]}" -DQUILLMOOR_SANITIZE=ON \
      -DQUILLMOOR_BUILD_PLUGINS=$plugins -DQUILLMOOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$san_dir" -j"$jobs"
"$san_dir/tests/core/quillmoor_core_tests" --gtest_brief=1
"$san_dir/tests/hostile/quillmoor_hostile_regressions" --gtest_brief=1

if [ ${#compilers[@]} -eq 0 ]; then
  echo "hardening: clang not found; the fuzz targets need it" >&2
  exit 1
fi

echo "== hardening: fuzz targets, ${fuzz_seconds} s each"
cmake -S . -B "$fuzz_dir" "${compilers[@]}" -DQUILLMOOR_SANITIZE=ON \
      -DQUILLMOOR_BUILD_FUZZERS=ON -DQUILLMOOR_BUILD_PLUGINS=OFF \
      -DBUILD_TESTING=OFF -DQUILLMOOR_BUILD_BENCH=OFF >/dev/null
targets=(draw generators outline shade load)
cmake --build "$fuzz_dir" -j"$jobs" --target "${targets[@]/#/fuzz_}"
crashes="$fuzz_dir/fuzz-crashes"
mkdir -p "$crashes"
pids=()
for t in "${targets[@]}"; do
  # A working copy of the seeds, so that CI never rewrites the corpus.
  cp -r "fuzz/corpus/$t" "$logs/corpus-$t"
  "$fuzz_dir/fuzz/fuzz_$t" -max_total_time="$fuzz_seconds" -timeout=10 \
      -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix="$crashes/$t-" \
      "$logs/corpus-$t" >"$logs/fuzz-$t.log" 2>&1 &
  pids+=($!)
done
failed=0
for i in "${!targets[@]}"; do
  t=${targets[$i]}
  if wait "${pids[$i]}"; then
    runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$logs/fuzz-$t.log")
    echo "fuzz_$t: ${runs:-?} runs, no failure"
  else
    failed=1
    echo "fuzz_$t FAILED; input kept under $crashes:" >&2
    grep -v '^#' "$logs/fuzz-$t.log" | tail -40 >&2
  fi
done
[ "$failed" = 0 ]

echo "== hardening: threads under ThreadSanitizer"
cmake -S . -B "$tsan_dir" "${compilers[@]}" -DQUILLMOOR_SANITIZE_THREAD=ON \
      -DQUILLMOOR_BUILD_PLUGINS=OFF -DQUILLMOOR_BUILD_BENCH=OFF >/dev/null
cmake --build "$tsan_dir" -j"$jobs" --target quillmoor_filter_tests quillmoor-render \
      quillmoor_core_tests
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1"
"$tsan_dir/tests/filters/quillmoor_filter_tests" --gtest_brief=1
# The sprawls and blobs built and painted on a pool of threads, and
# requests painting at once.
"$tsan_dir/tests/core/quillmoor_core_tests" --gtest_brief=1 --gtest_filter='Spread*:Request*'
python3 -B tests/render/test_cli.py --render "$tsan_dir/tools/render/quillmoor-render" \
        -k compression -k output_format -k mid_file -k read_while -k damaged_past
# The percentage's timer thread runs only on a terminal, and only once the
# render has run a second.  A fast machine can paint this under a second, so
# the render is held stopped for longer than that as soon as its seed is told
# (just before it starts): the timer then fires while the render goes on.
python3 -B - "$tsan_dir/tools/render/quillmoor-render" "$logs/tsan.png" <<'EOF'
import os, pty, signal, subprocess, sys, time
master, slave = pty.openpty()
proc = subprocess.Popen([sys.argv[1], "blob", "--canvas", "2000x1000", "--density", "250",
                         "--size", "10", sys.argv[2]],
                        stdin=subprocess.DEVNULL, stderr=slave)
os.close(slave)
text = b""
held = False
while True:
    try:
        chunk = os.read(master, 4096)
    except OSError:
        break
    if not chunk:
        break
    text += chunk
    if not held and b"seed" in text and b"\n" in text[text.index(b"seed"):]:
        held = True
        proc.send_signal(signal.SIGSTOP)
        time.sleep(1.5)
        proc.send_signal(signal.SIGCONT)
os.close(master)
if proc.wait() != 0 or b"100%" not in text:
    sys.exit("progress under ThreadSanitizer failed (%d):\n%s" % (proc.returncode, text.decode()))
print("progress on a terminal: no data race")
EOF

if [ "$plugins" = ON ]; then
  echo "== hardening: hostile calls in GIMP with the sanitized plug-ins"
  mkdir -p "$logs/reports"
  ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$logs/reports/asan" \
  UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$logs/reports/ubsan" \
    python3 -B tests/hostile/test_hostile.py --build-dir "$san_dir" \
            --artifacts "$san_dir/test-artifacts"
  ASAN_OPTIONS="$ASAN_OPTIONS:log_path=$logs/reports/asan" \
  UBSAN_OPTIONS="$UBSAN_OPTIONS:log_path=$logs/reports/ubsan" \
    python3 -B tests/hostile/test_faults.py --build-dir "$san_dir" \
            --artifacts "$san_dir/test-artifacts" \
            KilledMidRender WrongSizedRecords.test_last_values_ignore_them
  if compgen -G "$logs/reports/*" >/dev/null; then
    echo "sanitizer reports from the plug-ins:" >&2
    cat "$logs/reports/"* >&2
    exit 1
  fi
  echo "no sanitizer reports from the plug-ins"
fi
echo "== hardening: passed"
