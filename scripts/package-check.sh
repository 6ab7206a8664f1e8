#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Checks the Debian package: it builds, lintian finds no errors or warnings, the menu entry and the AppStream
# metainfo validate, and the unpacked copy converts a small scene tree. Last, a user who cannot
# write the installed program folder keeps the window's settings in $XDG_CONFIG_HOME/camvex, where
# scenetool finds them.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

deb=$(scripts/package.sh)
echo "package: $deb"
dpkg-deb --info "$deb" | grep -E '^ (Package|Version|Depends):'
lintian --fail-on error,warning --tag-display-limit 0 "$deb"
desktop-file-validate data/desktop/*.desktop
appstreamcli validate --no-net --explain data/desktop/*.metainfo.xml

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
chmod 755 "$scratch"
dpkg-deb -x "$deb" "$scratch/root"
scenetool=$scratch/root/usr/bin/scenetool
[[ -L "$scenetool" ]] || { echo "error: /usr/bin/scenetool is not a link into the program folder" >&2; exit 1; }
"$scenetool" --version
for installed in "$scratch"/root/usr/share/applications/*.desktop; do
    [[ -e "$installed" ]] && desktop-file-validate "$installed"
done

# The shipped run-time JPEG library is not active; the command the README gives turns it on in a
# user's copy of the program folder (cp -a /usr/lib/camvex ~/camvex && cp ~/camvex/plugins/libijl15.so ~/camvex/).
[[ $("$scenetool" version) == *'libijl15.so: not bound'* ]] || { echo "error: the shipped library is active" >&2; exit 1; }
copy=$scratch/user-copy
cp -a "$scratch/root/usr/lib/camvex" "$copy" && cp "$copy/plugins/libijl15.so" "$copy/"
[[ $("$copy/scenetool" version) == *'libijl15.so: bound, used'* ]] ||
    { echo "error: the documented command does not activate the run-time JPEG library" >&2; exit 1; }
echo "run-time JPEG library: shipped inactive, active in a user's copy"

scripts/make-sample.sh "$scratch/sample" >/dev/null
mkdir -p "$scratch/avi"
"$scenetool" convert --no-realtime "$scratch/sample" "$scratch/avi"
find "$scratch/avi" -name '*.avi' | grep -q . || { echo "error: no video written" >&2; exit 1; }

# The installed folder is read-only for a normal user (root writes through permission bits, so the
# check runs as nobody). The window's settings in the user folder name the folders to convert.
if [[ $(id -u) -eq 0 ]] && command -v setpriv >/dev/null; then
    home=$scratch/home
    mkdir -p "$home/config/camvex/Cfg" "$scratch/user-avi"
    printf '[String]\ncamvexAVIForm.SourceDirEdit=%s\ncamvexAVIForm.DestDirEdit=%s\n' \
        "$scratch/sample" "$scratch/user-avi" >"$home/config/camvex/Cfg/camvexAVI.ini"
    chown -R nobody "$home" "$scratch/user-avi"
    chmod -R a+rX "$scratch/sample" "$scratch/root"
    HOME=$home XDG_CONFIG_HOME=$home/config setpriv --reuid=nobody --regid=nogroup --clear-groups \
        "$scenetool" convert --window-settings --no-realtime
    find "$scratch/user-avi" -name '*.avi' | grep -q . || { echo "error: the user folder's settings were not used" >&2; exit 1; }
    echo "a read-only program folder: settings read from \$XDG_CONFIG_HOME/camvex"
fi
echo "package check passed"
