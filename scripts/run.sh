#!/usr/bin/env bash
# The main job: install what is needed, build the plug-in and the project's
# VST3 host, install the bundle into ~/.vst3 and run it there, once per
# measurement type (RMS, EBU, DIAL), over a built-in demonstration programme
# or over a WAV file given as the first argument.
# Further arguments go to the host (q5host --help), for example
#   scripts/run.sh speech.wav --block 1024 --set "RMS Meter Mode=AES17"
# With --editor first, one run shows the meter's editor in a window on the
# desktop (DISPLAY) while the programme plays in real time; the type can be
# switched there, and closing the window ends the run:
#   scripts/run.sh --editor [speech.wav] [host options]
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target Quelmar5 q5host

mkdir -p "$HOME/.vst3"
rm -rf "$HOME/.vst3/Quelmar5.vst3"
cp -r build/Quelmar5.vst3 "$HOME/.vst3/"
echo "installed $HOME/.vst3/Quelmar5.vst3"

editor=0
if [[ ${1:-} == --editor ]]; then
  editor=1
  shift
fi

args=(--set "WriteAutomationData=On")
if [[ $# -gt 0 && $1 != -* ]]; then
  args+=(--wav "$1")
  shift
fi
if [[ $editor == 1 ]]; then
  if [[ -z ${DISPLAY:-} ]]; then
    echo "run.sh: --editor needs a desktop (DISPLAY is not set)" >&2
    exit 1
  fi
  exec ./build/tools/vst3host/q5host --editor "${args[@]}" "$@" "$HOME/.vst3/Quelmar5.vst3"
fi

# One run per measurement type; each prints the readings the plug-in writes
# to its output parameters, in the meter's units.
for type in RMS EBU DIAL; do
  echo
  echo "=== Type $type ==="
  ./build/tools/vst3host/q5host "${args[@]}" --set "Type=$type" "$@" "$HOME/.vst3/Quelmar5.vst3"
done
