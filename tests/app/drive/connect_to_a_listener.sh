#!/usr/bin/env bash
# The drive tool as the client of a listener started by hand, as a firm starts it: a wrong
# password fails the script and makes no data file; the right one plays it, and the record is in
# the server's data folder. $1: the program, $2: the drive tool, $3: the script.
set -u
program=$1 tool=$2 script=$3
folder=$(mktemp -d "${TMPDIR:-/tmp}/tarnuvo-connect-XXXXXX")
listener=""
finish() {
  [ -n "$listener" ] && kill "$listener" 2>/dev/null && wait "$listener" 2>/dev/null
  rm -rf "$folder"
}
trap finish EXIT
fail() { echo "FAIL: $*"; [ -f "$folder/listener.log" ] && cat "$folder/listener.log"; exit 1; }

cd "$folder" || fail "no folder"
echo "correct horse battery" | "$program" --add-user anna >/dev/null || fail "--add-user failed"
"$program" --port 0 2>"$folder/listener.log" &
listener=$!
port=""
for _ in $(seq 1 600); do  # the listener's line, or up to a minute under a loaded sanitizer build
  port=$(sed -n 's/.*listening on 127\.0\.0\.1:\([0-9][0-9]*\).*/\1/p' "$folder/listener.log")
  [ -n "$port" ] && break
  kill -0 "$listener" 2>/dev/null || fail "the listener ended"
  sleep 0.1
done
[ -n "$port" ] || fail "the listener did not say its port"
fingerprint=$("$program" --fingerprint | head -1)
[ -n "$fingerprint" ] || fail "no fingerprint from --fingerprint"

drive() {
  (cd "$folder" && mkdir -p client && cd client &&
    echo "$1" | "$tool" --timeout 20 --connect "127.0.0.1:$port" --user anna \
      --fingerprint "$fingerprint" "$script")
}

out=$(drive "wrong password") && fail "a wrong password played the script: $out"
echo "$out" | grep -q "the login failed" || fail "a wrong password: $out"
ls "$folder"/*.isam >/dev/null 2>&1 && fail "a wrong password made data files: $(ls "$folder")"

out=$(drive "correct horse battery") || fail "the script failed: $out"
echo "$out" | grep -q "^1 passed, 0 failed$" || fail "$out"
[ -f "$folder/Units.isam" ] || fail "no Units.isam in the server's folder: $(ls "$folder")"
rows=$(sqlite3 "$folder/Units.isam" "select count(*) from records") || fail "sqlite3 cannot read Units.isam"
[ "$rows" = 1 ] || fail "Units.isam holds $rows records, not 1"
echo "played through the listener; a wrong password refused"
