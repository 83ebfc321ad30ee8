#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole test suite: every test
# in the normal build, then the tests again under AddressSanitizer and
# UndefinedBehaviorSanitizer (widgets included), then a short run of every
# fuzz target, and the two search threads' tests under ThreadSanitizer.
set -euo pipefail
cd "$(dirname "$0")"
source scripts/setup.sh

# Each phase says when it starts; the end lists how long each took.
kv_started=$(date +%s)
kv_phase_name=""
kv_phase_start=0
kv_phase_times=""
phase() {
  local now
  now=$(date +%s)
  if [ -n "$kv_phase_name" ]; then
    kv_phase_times+="$(printf '  %-26s %3d:%02d' "$kv_phase_name" $(((now - kv_phase_start) / 60)) $(((now - kv_phase_start) % 60)))"$'\n'
  fi
  kv_phase_name="$1"
  kv_phase_start=$now
  if [ -n "$1" ]; then echo "== $1 == $(date -u +%H:%M:%S)"; fi
}

phase "install"
kv_install
phase "build normal"
kv_build build -DCMAKE_BUILD_TYPE=RelWithDebInfo
phase "build asan"
kv_build build-asan -DCMAKE_BUILD_TYPE=Debug -DKV_SANITIZE=ON -DKV_BENCH=OFF
phase "build fuzz"
kv_build build-fuzz -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=Debug -DKV_GUI=OFF -DKV_FUZZ=ON -DKV_BENCH=OFF

export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_CHROMIUM_FLAGS="--no-sandbox --disable-gpu"
export ASAN_OPTIONS="detect_leaks=1:abort_on_error=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
export LSAN_OPTIONS="suppressions=$PWD/tests/support/lsan.supp"

status=0
phase "tsan (search threads)"
cmake -S . -B build-tsan -DCMAKE_BUILD_TYPE=Debug -DKV_GUI=OFF -DKV_BENCH=OFF \
  -DKV_CORE_TESTS_ONLY='/(search(trd|thd)_test|zd_fixture)\.cpp$' \
  -DCMAKE_CXX_FLAGS="-fsanitize=thread -O1" -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread >/dev/null
cmake --build build-tsan -j"$(nproc)" --target dictionary_tests reader_tests >/dev/null
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/dictionary/dictionary_tests --gtest_filter='SearchThread*' \
  --gtest_brief=1 || status=1
TSAN_OPTIONS=halt_on_error=1 build-tsan/tests/reader/reader_tests --gtest_filter='SearchThd*' \
  --gtest_brief=1 || status=1
phase "tests"
ctest --test-dir build --output-on-failure -j"$(nproc)" --timeout 300 || status=1
phase "asan tests (widgets too)"
# The reader's tests that start the page engine (the document window, the open
# dialog opening a library in the main window, the main window showing
# documents offscreen (a big text in parts too) and on a display with a window
# manager) stay out: the engine's browser side runs inside our process, was
# not built for the sanitizer and trips it in its own code (a new/delete size
# mismatch when a page goes). The same holds for the page's focus on a
# display, and for the real program closed with a page shown (on a display,
# or by a signal): the program is built for the sanitizer too, and the
# engine's trip decides its exit code. The dictionary's MainForm* suites
# start no engine and stay in.
ctest --test-dir build-asan --output-on-failure -j"$(nproc)" --timeout 600 \
  -E '^(BigText|FrmRvBrowser|MainForm|MainFormUse|MainFormWm|OpenDialog|ReaderProgramWm|PageFocusWm)\.|^ReaderProgram\.ASignalToEnd' || status=1
phase "fuzz (a short run each)"
ctest --test-dir build-fuzz --output-on-failure -j"$(nproc)" --timeout 600 || status=1
phase ""
kv_total=$(($(date +%s) - kv_started))
printf '== times ==\n%s  %-26s %3d:%02d\n' "$kv_phase_times" "all" $((kv_total / 60)) $((kv_total % 60))
exit $status
