#!/usr/bin/env bash
# run_java_tests.sh LAUNCHER CLASSPATH TEST-CLASS...: runs JUnit test classes
# through LAUNCHER (bin/merosa-java) in a JVM that checks every JNI call,
# with a small heap (the out-of-memory test relies on it) and a watchdog.
# Fails when a test fails or the JVM reports any JNI warning or error.
set -u
launcher=$1
classpath=$2
shift 2
out=$(mktemp "${TMPDIR:-/tmp}/merosa-java-test.XXXXXX")
trap 'rm -f "$out"' EXIT
timeout --kill-after=10 240 "$launcher" --classpath "$classpath" -Xcheck:jni -Xmx32m \
  org.junit.runner.JUnitCore "$@" >"$out" 2>&1
status=$?
cat "$out"
if grep -nE 'WARNING|FATAL ERROR in native method' "$out" >&2; then
  echo "run_java_tests.sh: the JVM reported JNI warnings (lines above)" >&2
  exit 1
fi
exit "$status"
