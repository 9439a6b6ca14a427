# Sourced by the host scripts: a temporary HOME (removed on exit) with the
# bundle $bundle installed in ~/.vst3 as $target, dated in the past because
# the scanner ignores a cache written in the same second as the module.
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/.vst3"
cp -r "$bundle" "$home/.vst3/"
target="$home/.vst3/$(basename "$bundle")"
find "$target" -exec touch -d 2000-01-01 {} +
scanner=(env HOME="$home" LD_LIBRARY_PATH=/usr/lib/ardour7 timeout 120 /usr/lib/ardour7/ardour-vst3-scanner -f)
