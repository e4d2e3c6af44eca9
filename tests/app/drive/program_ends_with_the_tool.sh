#!/usr/bin/env bash
# Killing the drive tool ends the program's process it runs (which would otherwise go on
# writing and holding locks). $1: the tool, $2: a script that keeps the program busy.
set -u
"$1" --timeout 30 "$2" >/dev/null 2>&1 &
tool=$!
program=""
for _ in $(seq 1 100); do
  program=$(cat /proc/$tool/task/$tool/children 2>/dev/null | tr -d ' ')
  [ -n "$program" ] && break
  sleep 0.1
done
[ -n "$program" ] || { echo "the tool started no program"; kill -9 $tool; exit 1; }
sleep 1
kill -9 $tool
wait $tool 2>/dev/null
for _ in $(seq 1 50); do
  kill -0 "$program" 2>/dev/null || { echo "the program ended with the tool"; exit 0; }
  sleep 0.1
done
echo "the program $program is still running after the tool was killed"
kill -9 "$program"
exit 1
