#!/bin/sh
# Stands in for qhost in the golden-session runner's own tests: prints the expected transcript
# of the script it is given (the last argument), then FAKE_STDERR on standard error, and exits
# with FAKE_STATUS.
for script; do :; done
cat "${script%.qs}.out"
[ -n "$FAKE_STDERR" ] && printf '%s\n' "$FAKE_STDERR" >&2
exit "${FAKE_STATUS:-0}"
