#!/bin/sh
# Runs a GoogleTest program under Wine (wine-run.sh) and fails it when it ended before its
# last test, whatever its exit status: after a stack overflow on a thread Wine ends the
# process with status 0. GoogleTest makes the file TEST_PREMATURE_EXIT_FILE names while it
# runs and removes it at the end.
marker="$(basename "$1").running"
rm -f "$marker"
export TEST_PREMATURE_EXIT_FILE="$marker"
"$(dirname "$0")/wine-run.sh" "$@"
status=$?
if [ -e "$marker" ]; then
  rm -f "$marker"
  echo "$1 ended before its last test (status $status)" >&2
  [ "$status" -ne 0 ] || status=1
fi
exit "$status"
