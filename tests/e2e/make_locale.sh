#!/usr/bin/env bash
# Compiles a locale into a folder of its own, once, for programs run with LOCPATH set to it:
# no change to the machine's locales, and no root needed.
#
# Usage: make_locale.sh DIR NAME CHARSET   (e.g. DIR zh_CN UTF-8 gives DIR/zh_CN.UTF-8)
set -euo pipefail
[ $# -eq 3 ] || { echo "usage: $0 DIR NAME CHARSET" >&2; exit 2; }
dir=$1 name=$2 charset=$3
target=$dir/$name.$charset
[ -f "$target/LC_CTYPE" ] && exit 0
command -v localedef >/dev/null || { echo "localedef is missing (Debian package libc-bin)" >&2; exit 1; }
[ -f "/usr/share/i18n/locales/$name" ] ||
    { echo "no source for locale $name (Debian package locales)" >&2; exit 1; }
mkdir -p "$dir"
# Built aside and moved in place, so that a run cut short leaves no half locale behind.
scratch=$(mktemp -d "$dir/.$name.XXXXXX")
trap 'rm -rf "$scratch"' EXIT
localedef -i "$name" -f "$charset" "$scratch/$name.$charset"
mv -T "$scratch/$name.$charset" "$target"
echo "compiled $target"
