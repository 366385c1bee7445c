#!/usr/bin/env bash
# The resources of the Win32 build as the Windows loader will see them: what wrestool lists,
# the string tables and menus in both languages compared with notice_resources.h, the two
# accelerators, the 32 x 32 256-colour icon, the version block and the manifest.
# usage: resources.sh EXE SOURCE_DIR
set -euo pipefail
exe=$1 src=$2
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ -n "$exe" ] && [ -f "$exe" ] || skip "no Win32 build: x86_64-w64-mingw32-g++ or -windres was missing when the build was configured"
for tool in wrestool icotool iconv cpp od; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/deps installs it)"
done
export LC_ALL=C.UTF-8
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

listing=$(wrestool -l "$exe" | sed 's/ \[.*//')
for entry in \
    "--type=3 --name=1 --language=0" \
    "--type=4 --name=109 --language=1041" "--type=4 --name=109 --language=9" \
    "--type=6 --name=7 --language=1041" "--type=6 --name=7 --language=9" \
    "--type=9 --name=109 --language=0" \
    "--type=14 --name=107 --language=0" \
    "--type=16 --name=1 --language=1041" \
    "--type=24 --name=1 --language=0"; do
    grep -qxF -- "$entry" <<<"$listing" || fail "no resource $entry; wrestool lists:
$listing"
done
[ "$(wc -l <<<"$listing")" -eq 9 ] || fail "more resources than expected:
$listing"

raw() { wrestool -x --raw "$@" "$exe"; }

# A text of notice_resources.h as the compiler sees it, escapes resolved.
expected() {
    local literal
    literal=$(printf '#include "notice_resources.h"\n%s\n' "$1" | cpp -P -I "$src" - | grep -v '^$')
    literal=${literal#\"}
    printf '%b' "${literal%\"}"
}

# String n of a string block (16 counted UTF-16 strings, ids 96 to 111 for block 7).
block_string() {
    local block=$1 n=$2 start length
    read -r start length < <(od -An -v -tu2 -w2 "$block" | awk -v want="$n" '
        { word[NR - 1] = $1 } END {
            pos = 0
            for (i = 0; i < 16; ++i) {
                if (i == want) { print (pos + 1) * 2, word[pos]; exit }
                pos += 1 + word[pos]
            }
        }')
    tail -c +$((start + 1)) "$block" | head -c $((length * 2)) | iconv -f UTF-16LE -t UTF-8
}

for lang in 1041 9; do
    if [ "$lang" = 1041 ]; then suffix=JA chars=144; else suffix=EN chars=130; fi
    raw --type=6 --name=7 --language=$lang >"$work/strings-$lang"
    for check in "7 QORB_TEXT_TITLE" "8 QORB_TEXT_MESSAGE_$suffix" "13 QORB_TEXT_CLASS"; do
        set -- $check
        [ "$(block_string "$work/strings-$lang" "$1"; echo .)" = "$(expected "$2"; echo .)" ] \
            || fail "string $((96 + $1)) of language $lang is '$(block_string "$work/strings-$lang" "$1")'"
    done
    [ "$(block_string "$work/strings-$lang" 8 | wc -m)" -eq "$chars" ] \
        || fail "message of language $lang is not $chars characters long"

    # One item, directly in the bar (no MF_POPUP), marked last, command 105, then its text.
    raw --type=4 --name=109 --language=$lang >"$work/menu-$lang"
    read -r version offset flags id < <(od -An -v -tu2 -N8 "$work/menu-$lang")
    [ "$version $offset" = "0 0" ] || fail "menu of language $lang is not a plain menu template"
    [ $((flags & 0x10)) -eq 0 ] || fail "the menu command of language $lang opens a drop-down"
    [ $((flags & 0x80)) -ne 0 ] || fail "the menu of language $lang holds more than one item"
    [ "$id" -eq 105 ] || fail "the menu item of language $lang sends $id"
    text=$(tail -c +9 "$work/menu-$lang" | iconv -f UTF-16LE -t UTF-8 | tr -d '\0')
    [ "$text" = "$(expected "QORB_TEXT_CLOSE_$suffix")" ] || fail "menu item of language $lang reads '$text'"
done

# Two entries of flags, key, command, padding: Alt with the characters ? and /, command 104.
accel=$(raw --type=9 --name=109 --language=0 | od -An -v -tu2 | tr -s ' \n' ' ' | sed 's/^ //;s/ $//')
[ "$accel" = "16 63 104 0 144 47 104 0" ] || fail "accelerators are '$accel'"

wrestool -x --type=14 --name=107 "$exe" >"$work/icon.ico"
icons=$(icotool -l "$work/icon.ico")
[ "$icons" = "--icon --index=1 --width=32 --height=32 --bit-depth=8 --palette-size=256" ] \
    || fail "icon 107 holds: $icons"

version=$(raw --type=16 --name=1 --language=1041 | iconv -f UTF-16LE -t UTF-8 | tr -d '\0')
for field in "ProductName" "QORB Runtime.exe" "InternalName" "OriginalFilename" "10.1.0.0" \
             "041104b0" "インストール パッケージ" "Copyright"; do
    grep -qF -- "$field" <<<"$version" || fail "version block lacks $field"
done
# VS_FIXEDFILEINFO after its signature: file and product version 10.1.0.0 each.
raw --type=16 --name=1 --language=1041 | od -An -v -tx1 | tr -d ' \n' \
    | grep -q 'bd04effe0000010001000a000000000001000a0000000000' \
    || fail "file or product version is not 10.1.0.0"

raw --type=24 --name=1 --language=0 | grep -q 'level="asInvoker" uiAccess="false"' \
    || fail "the manifest does not ask for asInvoker without UI access"

echo "resources: 9 resources, texts of both languages match notice_resources.h"
