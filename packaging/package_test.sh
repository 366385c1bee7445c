#!/usr/bin/env bash
# The Debian package as a player gets it: built, installed with apt (which brings what it
# depends on), its files checked, a whole session played through the command its desktop
# entry starts, then removed, leaving no file of it behind and the player's data alone.
# It changes the machine it runs on, so it runs only as root, in CI or when asked for with
# VELMO_PACKAGE_TEST=1, and never over a velmo that is already there.
# usage: package_test.sh SOURCE_ROOT XCLOSE SHOT_DIR
set -euo pipefail
root=$1 xclose=$2 shots=$3
skip() { echo "SKIP: $*"; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "${CI:-}" = true ] || [ "${VELMO_PACKAGE_TEST:-}" = 1 ] \
    || skip "installs and removes a package on this machine: runs only in CI (CI=true) or with VELMO_PACKAGE_TEST=1"
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in apt-get dpkg dpkg-deb dpkg-query; do
    command -v "$tool" >/dev/null || skip "$tool is not available"
done
if dpkg-query -W -f='${db:Status-Abbrev}' velmo 2>/dev/null | grep -q '^[ihr]'; then
    skip "a velmo package is already on this machine; it is left as it is"
fi

began=$SECONDS
work=$(mktemp -d)
installed="" new_packages=""
cleanup() {
    # Whatever happened, the machine is left without the package and what came with it.
    if [ -n "$installed" ]; then
        apt-get remove -y -qq velmo >/dev/null 2>&1 || dpkg -r velmo >/dev/null 2>&1 || true
    fi
    if [ -n "$new_packages" ]; then
        # shellcheck disable=SC2086
        apt-get remove -y -qq $new_packages >/dev/null 2>&1 || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
export DEBIAN_FRONTEND=noninteractive

# --- Build.
"$root/scripts/package" >"$work/package.log" 2>&1 || { cat "$work/package.log"; fail "scripts/package failed"; }
deb=$(tail -1 "$work/package.log")
[ -f "$deb" ] || { cat "$work/package.log"; fail "scripts/package named no package"; }
built=$SECONDS
echo "package: $deb built in $((built - began)) s"

# Files of the package that are already on the machine without it would be overwritten now
# and deleted on removal.
while read -r path; do
    [ -e "/$path" ] && [ ! -d "/$path" ] && skip "/$path is already on this machine outside any velmo package"
done < <(dpkg-deb --fsys-tarfile "$deb" | tar -t | sed 's|^\./||')

# --- Install.
dpkg-query -W -f='${Package}\n' | sort >"$work/packages-before"
installed=yes
if ! apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1; then
    # A machine whose package lists were never fetched cannot resolve the dependencies yet.
    apt-get update -qq
    apt-get install -y -qq --no-install-recommends "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get could not install $deb"; }
fi
dpkg-query -W -f='${Package}\n' | sort >"$work/packages-after"
new_packages=$(comm -13 "$work/packages-before" "$work/packages-after" | grep -vx velmo || true)
[ -z "$new_packages" ] || echo "package: apt also installed" $new_packages
[ "$(dpkg-query -W -f='${db:Status-Abbrev}' velmo)" = "ii " ] || fail "velmo is not installed after apt-get install"

depends=$(dpkg-query -W -f='${Depends}' velmo)
for needed in libqt6widgets6 libqt6printsupport6 libqt6sql6-sqlite qt6-wayland libqt6charts6 fonts-ipafont-mincho fonts-ipafont-gothic libqt6multimedia6 libhtsengine1 libsoxr0 libpulse0 gstreamer1.0-plugins-good; do
    grep -q "\b$needed\b" <<<"$depends" || fail "the package does not depend on $needed: $depends"
done
"$root/packaging/check_install.sh" /usr "$root"
dpkg -L velmo >"$work/files"

# --- Play, started as the desktop entry starts it.
exec_line=$(sed -n 's/^Exec=//p' /usr/share/applications/velmo.desktop | head -1)
command_name=$(sed 's/ *%[fFuUdDnNickvm]//g' <<<"$exec_line")
[[ "$command_name" != *" "* ]] || fail "the desktop entry's command '$exec_line' takes arguments this test does not know"
launcher=$(command -v "$command_name") || fail "the desktop entry's command '$command_name' is not on the PATH"
[ "$launcher" = /usr/bin/velmo-launch ] || fail "the desktop entry starts $launcher, not the installed launcher"
mkdir "$work/home"
VELMO_E2E_HOME="$work/home" "$root/tests/e2e/player_session.sh" "$command_name" "$xclose" "$shots" \
    /usr/share/velmo/ichirun.txt
played=$SECONDS

# --- Remove.
(cd "$work/home" && find . -type f -exec sha256sum {} + | sort) >"$work/home-before"
apt-get remove -y -qq velmo >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt-get could not remove velmo"; }
installed=""
if dpkg-query -W -f='${db:Status-Abbrev}' velmo 2>/dev/null | grep -q '^[ihr]'; then
    fail "dpkg still knows velmo after its removal: $(dpkg-query -W -f='${db:Status-Abbrev}' velmo)"
fi
while read -r path; do
    [ -e "$path" ] || continue
    [ -d "$path" ] || fail "$path is still there after the removal"
    # A folder may stay only when another package shares it or something else is in it.
    if ! dpkg -S "$path" >/dev/null 2>&1 && [ -z "$(ls -A "$path")" ]; then
        fail "the empty folder $path is still there after the removal"
    fi
done <"$work/files"
(cd "$work/home" && find . -type f -exec sha256sum {} + | sort) >"$work/home-after"
cmp -s "$work/home-before" "$work/home-after" || fail "removing the package changed the player's files"
[ -s "$work/home-after" ] || fail "the player's data folder is empty"

echo "package: installed, played and removed; build $((built - began)) s, install and checks and session $((played - built)) s, removal $((SECONDS - played)) s"
