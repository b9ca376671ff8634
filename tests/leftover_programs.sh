#!/bin/sh
# Runs after the tests that start programs (servers, runners, sample applications): none of
# what they started may still run. Those tests carry PRAVIK_TEST_PROGRAM_MARK in their
# environment, and whatever they start inherits it (the server passes its own environment on to
# the applications it starts). What is left is named, ended, and fails this check.
#   leftover_programs.sh <build-dir>
mark="PRAVIK_TEST_PROGRAM_MARK=$1"
found=0
for directory in /proc/[0-9]*; do
    pid=${directory#/proc/}
    # Gone meanwhile, a zombie, or another user's: nothing to read.
    environment=$( (tr '\0' '\n' < "$directory/environ") 2>/dev/null) || continue
    if printf '%s\n' "$environment" | grep -qxF "$mark"; then
        command=$( (tr '\0' ' ' < "$directory/cmdline") 2>/dev/null)
        echo "still running: pid $pid: $command"
        found=1
        kill -KILL "$pid" 2>/dev/null
    fi
done
if [ "$found" -ne 0 ]; then
    echo "A test left the programs above running; they were ended now. Find the test that starts them and end them there."
    exit 1
fi
echo "no program of the tests is left running"
