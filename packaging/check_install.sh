#!/usr/bin/env bash
# Checks an installed tree: every file a desktop expects is where it expects it, and the
# shipped data is the project's own.
# usage: check_install.sh PREFIX SOURCE_ROOT
set -euo pipefail
prefix=$1 root=$2
fail() { echo "FAIL: $*" >&2; exit 1; }

for program in bin/velmo bin/velmo-launch bin/qorb_runtime libexec/velmo/velmo_pictures; do
    [ -f "$prefix/$program" ] && [ -x "$prefix/$program" ] || fail "$prefix/$program is not an installed program"
done
cmp -s "$root/game/resources/data/ichirun.txt" "$prefix/share/velmo/ichirun.txt" \
    || fail "$prefix/share/velmo/ichirun.txt is not the shipped poem list"

# The pictures the launcher copies into a player's data folder: the whole set, each a card.
shipped="$prefix/share/velmo/pictures"
expected=$(for prefix_letter in A U; do seq -f "$prefix_letter%g.JPG" 1 100; done | sort)
[ "$(ls -A "$shipped" 2>/dev/null | sort)" = "$expected" ] \
    || fail "$shipped does not hold exactly the pictures U1.JPG … U100.JPG and A1.JPG … A100.JPG"
[ "$(identify -ping -format '%m %w %h\n' "$shipped"/*.JPG 2>/dev/null | sort -u)" = "JPEG 300 420" ] \
    || fail "the pictures in $shipped are not all 300x420 JPEG cards"

# The reader's voices and their licence texts, the very files the project checked.
(cd "$prefix/share/velmo/voices" 2>/dev/null && sha256sum --quiet --strict -c "$root/scripts/voices.sha256") \
    || fail "$prefix/share/velmo/voices does not hold the voices and licence texts scripts/voices.sha256 lists"
[ -s "$prefix/share/doc/velmo/copyright" ] || fail "no copyright file at $prefix/share/doc/velmo/copyright"

entry="$prefix/share/applications/velmo.desktop"
[ -f "$entry" ] || fail "no desktop entry at $entry"
desktop-file-validate "$entry" || fail "the desktop entry is not valid"
grep -qx 'Exec=velmo-launch' "$entry" || fail "the desktop entry does not start the launcher"
grep -qx 'Icon=velmo' "$entry" || fail "the desktop entry names no icon 'velmo'"
grep -qx 'Categories=Game;CardGame;' "$entry" || fail "the desktop entry's categories are not those of a card game"
metainfo="$prefix/share/metainfo/org.example.velmo.metainfo.xml"
[ -f "$metainfo" ] || fail "no AppStream metainfo at $metainfo"
# Software centres list what validates without an error or a warning; infos are advice.
validation=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "the metainfo does not validate: $validation"
if grep -q '^[EW]:' <<<"$validation"; then fail "the metainfo validates only with errors or warnings: $validation"; fi
grep -q '<launchable type="desktop-id">velmo.desktop</launchable>' "$metainfo" \
    || fail "the metainfo does not name the desktop entry as its launchable"

for size in 16 32 48 64 128 256; do
    icon="$prefix/share/icons/hicolor/${size}x${size}/apps/velmo.png"
    [ "$(identify -format '%m %w %h %[opaque]' "$icon" 2>/dev/null)" = "PNG $size $size false" ] \
        || fail "$icon is not a ${size}x${size} PNG with transparency"
done

for page in "$root"/game/resources/help/*.html; do
    cmp -s "$page" "$prefix/share/doc/velmo/html/$(basename "$page")" || fail "the help page $(basename "$page") is not installed"
done
cmp -s "$root/README.md" "$prefix/share/doc/velmo/README.md" || fail "the README is not installed"
for doc in "$root"/docs/*; do
    cmp -s "$doc" "$prefix/share/doc/velmo/docs/$(basename "$doc")" || fail "docs/$(basename "$doc") is not installed beside the README"
done
echo "install: every file in place under $prefix"
