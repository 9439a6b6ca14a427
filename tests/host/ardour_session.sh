#!/usr/bin/env bash
# Runs the plug-in in a headless host session (dummy backend) in a temporary
# HOME and checks that it was inserted with its parameters and passed audio.
# usage: ardour_session.sh BUNDLE_DIR PLUGIN_NAME EXPECTED_PARAMS LUA_SCRIPT
# EXPECTED_PARAMS counts what the host lists: the bypass switch and the
# automatable parameters.
set -euo pipefail
bundle=$1 name=$2 params=$3 script=$4
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.vst3"
cp -r "$bundle" "$home/.vst3/"
target="$home/.vst3/$(basename "$bundle")"
find "$target" -exec touch -d 2000-01-01 {} +
# The session tool only reads the scanner's cache; fill it first.
HOME=$home LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 \
  /usr/lib/ardour7/ardour-vst3-scanner -f "$target" >/dev/null 2>&1

out=$(cd "$home" && HOME=$home Q5_SESSION_DIR="$home/session" Q5_PLUGIN_NAME=$name \
      timeout 300 ardour7-lua "$script" 2>&1) || { echo "$out"; echo "FAIL: session tool failed"; exit 1; }
echo "$out"
grep -q '^Q5 SESSION DONE' <<<"$out" || { echo "FAIL: session did not finish"; exit 1; }
grep -q "^Q5 params $params inputs $params\$" <<<"$out" || { echo "FAIL: expected $params parameters"; exit 1; }
grep -q '^Q5 first Bypass$' <<<"$out" || { echo "FAIL: the bypass switch is not listed first"; exit 1; }
rolled=$(sed -n 's/^Q5 rolled \([0-9]*\) samples$/\1/p' <<<"$out")
(( ${rolled:-0} > 48000 )) || { echo "FAIL: transport did not roll a second"; exit 1; }
peak=$(sed -n 's/^Q5 output peak \(.*\) dBFS$/\1/p' <<<"$out")
awk -v p="$peak" 'BEGIN { exit !(p != "-inf" && p + 0 > -40) }' || { echo "FAIL: no audio passed ($peak dBFS)"; exit 1; }
echo "session OK"
