#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the Debian packages of scripts/packages.txt that are missing, from the groups named
# ("build", "test"; all groups without an argument). As root it runs apt-get; otherwise it prints
# the apt-get line to run and stops.
#   scripts/setup.sh [GROUP]...
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
list=$here/packages.txt
mapfile -t known < <(sed -n 's/^\s*\[\(.*\)\]\s*$/\1/p' "$list")
groups=("$@")
((${#groups[@]} > 0)) || groups=("${known[@]}")
for group in "${groups[@]}"; do
    [[ " ${known[*]} " == *" $group "* ]] || { echo "setup: unknown group '$group' (known: ${known[*]})" >&2; exit 2; }
done
# The packages of the wanted groups: every line that is no comment, no group line and not empty.
mapfile -t wanted < <(awk -v wanted=" ${groups[*]} " '
    /^\s*#/ || /^\s*$/ { next }
    /^\s*\[.*\]\s*$/ { gsub(/[][ \t]/, ""); take = index(wanted, " " $0 " ") > 0; next }
    take { print $1 }' "$list")
missing=()
for package in "${wanted[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$package" 2>/dev/null || true)
    [[ "$status" == "install ok installed" ]] || missing+=("$package")
done
if ((${#missing[@]} == 0)); then
    exit 0
fi
if [[ $(id -u) -ne 0 ]]; then
    echo "Missing packages. Run as root:" >&2
    echo "  apt-get update && apt-get install -y ${missing[*]}" >&2
    exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -q
apt-get install -y -q --no-install-recommends "${missing[@]}"
