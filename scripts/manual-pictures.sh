#!/usr/bin/env bash
# Redraws the manual's pictures from the editor's own snapshots: the three
# pages and the two menus at 1x, as the editor tests' snapshot writers draw
# them, into resources/manual/images/. Run it after the editor's look
# changes, look at the pictures and commit them. The build folder is the
# first argument (default: build); it is configured when it is not yet.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
if [[ ! -f $build/CMakeCache.txt ]]; then
  cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" --target editor_test_editor_pages_golden editor_test_plugin_menus

shots=$(mktemp -d)
trap 'rm -rf "$shots"' EXIT
# The writers run headless; a page that no longer matches its golden stops
# the script, so the manual never shows an unreviewed look.
Q5_REVIEW_DIR=$shots "$build/tests/editor/editor_test_editor_pages_golden" \
  --gtest_filter=EditorTest.PagesMatchTheirGoldens >/dev/null
Q5_SNAPSHOT_DIR=$shots "$build/tests/editor/editor_test_plugin_menus" \
  --gtest_filter=PluginMenus.Snapshots >/dev/null

out=resources/manual/images
mkdir -p "$out"
for page in rms ebu dial; do
  cp "$shots/page_${page}_1.0x.png" "$out/page_$page.png"
done
cp "$shots/plugin_menu.png" "$shots/preset_menu.png" "$out/"
ls -l "$out"
