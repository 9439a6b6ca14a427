#!/usr/bin/env bash
# Runs the host's plug-in scanner on the bundle in a temporary HOME and
# checks its verdict and the cache file it writes.
# usage: ardour_scan.sh BUNDLE_DIR PLUGIN_NAME
set -euo pipefail
bundle=$1 name=$2
source "$(dirname "$0")/ardour_home.sh"

out=$("${scanner[@]}" -v "$target" 2>&1) || { echo "$out"; echo "scanner failed"; exit 1; }
echo "$out"
grep -q "Found Plugin: $name" <<<"$out" || { echo "FAIL: plug-in not found"; exit 1; }
if grep -i -E '\[(error|warning)\]|failed|exception' <<<"$out"; then echo "FAIL: scanner reported errors"; exit 1; fi
cache=$(find "$home/.cache" -name '*.v3i' 2>/dev/null | head -n 1)
[[ -n $cache ]] || { echo "FAIL: no cache file"; exit 1; }
grep -q "name=\"$name\"" "$cache" || { echo "FAIL: cache does not name the plug-in"; exit 1; }
grep -q 'category="Fx|Analyzer"' "$cache" || { echo "FAIL: cache lacks the category"; exit 1; }
echo "scan OK: $cache"
