#!/usr/bin/env bash
# Runs the suite under a sanitizer: "address" (ASan + UBSan) or "thread" (TSan).
# Test folders after the kind (e.g. "thread engine cli") limit the run to those suites and build
# only the folders they need; without any, the whole suite.
set -euo pipefail
cd "$(dirname "$0")/.."
kind=${1:?usage: sanitize.sh address|thread [test folder...]}
shift
export BUILD_DIR=build-$kind
export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# die_after_fork=0: test helpers fork only to exec a program (QProcess, gst-launch, ffprobe).
# ignore_noninstrumented_modules=1: malloc/free/memcpy done by the uninstrumented Qt, GLib and
# GStreamer libraries on their own memory are not checked (their locks are futexes the sanitizer
# cannot see); their pthread synchronisation still is, and so is every access of our code.
# The suppression list is read by every instrumented process, also those the tests start as
# another user, who may not enter a private checkout: they read a copy every user can reach.
supp=$(mktemp /tmp/reelvane-tsan-supp.XXXXXX)
trap 'rm -f "$supp"' EXIT
cp tests/tsan.supp "$supp"
chmod 0644 "$supp"
export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 die_after_fork=0 ignore_noninstrumented_modules=1 suppressions=$supp"
folders=()
if (($#)); then
  tests=$(IFS=';' && echo "$*")
  # Everything but the benchmarks; the window only when its suite runs.
  dirs="util;settings;editor;hotdir;platform/media/avcodec;platform/media;filters;engine;app/core"
  dirs+=";app/batch"
  [[ ";$tests;" == *";app;"* ]] && dirs+=";app"
  dirs+=";cli;tests"
  folders=(-DREELVANE_DIRS="$dirs" -DREELVANE_TEST_DIRS="$tests")
else
  folders=(-UREELVANE_DIRS -UREELVANE_TEST_DIRS) # back to the defaults: everything
fi
bash scripts/test.sh -DREELVANE_SANITIZE="$kind" -DCMAKE_BUILD_TYPE=Debug "${folders[@]}"
