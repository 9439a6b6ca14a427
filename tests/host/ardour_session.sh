#!/usr/bin/env bash
# Runs the plug-in in a headless host session (dummy backend) in a temporary
# HOME and checks that it was inserted with its parameters and passed audio.
# usage: ardour_session.sh BUNDLE_DIR PLUGIN_NAME EXPECTED_PARAMS LUA_SCRIPT
# EXPECTED_PARAMS counts what the host lists: the bypass switch and the
# automatable parameters.
set -euo pipefail
bundle=$1 name=$2 params=$3 script=$4
source "$(dirname "$0")/ardour_home.sh"
# The session tool only reads the scanner's cache; fill it first.
"${scanner[@]}" "$target" >/dev/null 2>&1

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
(( ${rolled:-0} > 20 * 48000 )) || { echo "FAIL: transport did not roll 20 seconds"; exit 1; }

# Only the product measures and keeps its state in a preset document; the
# stand-in plug-in (few parameters) stops here.
if (( params < 57 - 3 )); then echo "session OK"; exit 0; fi

# The measurement reached the host through the output parameter: a stereo
# 1 kHz sine at -18 dBFS peak integrates to -18.0 LUFS.
il=$(sed -n 's/^Q5 OUT:EBU IL \(.*\)$/\1/p' <<<"$out")
awk -v v="$il" 'BEGIN { exit !(v != "" && v + 18.0 <= 0.1 && -18.0 - v <= 0.1) }' ||
  { echo "FAIL: OUT:EBU IL reads '$il', not -18.0 LUFS"; exit 1; }

# The plug-in's whole state travels in its chunk: the preset document with
# every parameter. Drop the host's own copies of the parameter values (ports
# and controls) so the reopened session can only get them from the chunk,
# reopen it in a new process, save it again and compare all values.
state_values() {  # <session file>: the Param lines of the plug-in's state
  sed -n 's:.*<chunk>\([^<]*\)</chunk>.*:\1:p' "$1" | head -1 | base64 -d 2>/dev/null |
    grep -a -o '<Param name="[^"]*" val="[^"]*" />' | head -57 || true
}
grep -q '^Q5 SAVED$' <<<"$out" || { echo "FAIL: the session was not saved"; exit 1; }
saved=$(state_values "$home/session/q5.ardour")
(( $(grep -c . <<<"$saved") == 57 )) || { echo "$saved"; echo "FAIL: the saved state does not hold 57 values"; exit 1; }
# The host hands values over in single precision: near enough is the value.
for setting in "Type=2" "Sync=1" "EBU Channel Config=4" "RMS Gain=-6.5" "RMS Window=1234" "Dial S-Window=3000"; do
  name=${setting%=*} want=${setting##*=}
  got=$(sed -n "s/^<Param name=\"$name\" val=\"\([^\"]*\)\" \/>$/\1/p" <<<"$saved")
  awk -v g="$got" -v w="$want" 'BEGIN { exit !(g != "" && g - w < 0.01 && w - g < 0.01) }' ||
    { echo "$saved"; echo "FAIL: the saved state has $name = '$got', not $want"; exit 1; }
done
sed -i '/<Processor [^>]*name="Quelmar5"/,/<\/Processor>/{/<Port /d;/<Controllable .*parameter=/d}' \
  "$home/session/q5.ardour"
again=$(cd "$home" && HOME=$home Q5_SESSION_DIR="$home/session" timeout 300 ardour7-lua "$(dirname "$script")/ardour_reopen.lua" 2>&1) ||
  { echo "$again"; echo "FAIL: reopening failed"; exit 1; }
echo "$again"
grep -q '^Q5 REOPENED SAVED$' <<<"$again" || { echo "FAIL: the reopened session was not saved"; exit 1; }
reopened=$(state_values "$home/session/reopened.ardour")
# Same names in the same order, same values (the host may hand values back
# in single precision, so -0.000000 and 0.000000 are one value).
paste -d '\n' <(echo "$saved") <(echo "$reopened") | awk -F'"' '
  NR % 2 { name = $2; val = $4; next }
  $2 != name || val - $4 > 1e-4 || $4 - val > 1e-4 { print "differs: " name " " val " / " $2 " " $4; bad = 1 }
  END { exit bad || NR != 114 }' || { echo "FAIL: the reopened state differs"; exit 1; }
echo "session OK"
