#!/usr/bin/env bash
# Redraws the manual's pictures from the editor's own snapshots, at 1x, into
# resources/manual/images/: the three pages as a user sees them 36 s into a
# programme of music and speech (made by espeak-ng and sox the same way on
# every run, and played through the plug-in), and the two menus. Run it
# after the editor's look changes, look at the pictures and commit them. The
# build folder is the first argument (default: build); it is configured when
# it is not yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
for tool in espeak-ng sox; do
  if ! command -v "$tool" >/dev/null; then
    echo "manual-pictures: $tool is missing (scripts/deps.sh installs it)" >&2
    exit 1
  fi
done
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" \
  --target editor_test_editor_pages_golden editor_test_editor_playing editor_test_plugin_menus

shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
# The writers run headless. A page that no longer matches its golden stops
# the script, so the manual never shows an unreviewed look.
"$build/tests/editor/editor_test_editor_pages_golden" --gtest_filter=EditorTest.PagesMatchTheirGoldens >/dev/null
Q5_SNAPSHOT_DIR=$shots "$build/tests/editor/editor_test_editor_playing" \
  --gtest_filter=PlayingEditor.PagesDuringAProgramme >/dev/null
Q5_SNAPSHOT_DIR=$shots "$build/tests/editor/editor_test_plugin_menus" \
  --gtest_filter=PluginMenus.Snapshots >/dev/null

out=resources/manual/images
mkdir -p "$out"
for picture in page_rms.png page_ebu.png page_dial.png plugin_menu.png preset_menu.png; do
  if [[ ! -f $shots/$picture ]]; then
    echo "manual-pictures: $picture was not drawn" >&2
    exit 1
  fi
  cp "$shots/$picture" "$out/"
done
ls -l "$out"
