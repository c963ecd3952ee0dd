#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Compiles locales into a folder of their own, once, for programs run with LOCPATH set to it:
# no change to the machine's locales, and no root needed.
#
# Usage: make-locales.sh DIR LOCALE...   (e.g. DIR zh_CN.UTF-8 gives DIR/zh_CN.UTF-8)
set -euo pipefail
[ $# -ge 2 ] || { echo "usage: $0 DIR LOCALE..." >&2; exit 2; }
dir=$1
shift
command -v localedef >/dev/null || { echo "localedef is missing (Debian package libc-bin)" >&2; exit 1; }
mkdir -p "$dir"
for locale in "$@"; do
    target=$dir/$locale
    [ -f "$target/LC_CTYPE" ] && continue
    name=${locale%%.*} charset=${locale#*.}
    [ -f "/usr/share/i18n/locales/$name" ] ||
        { echo "no source for locale $name (Debian package locales)" >&2; exit 1; }
    # Built aside and moved in place, so that a run cut short leaves no half locale behind.
    scratch=$(mktemp -d "$dir/.$name.XXXXXX")
    localedef -i "$name" -f "$charset" "$scratch/$locale" || { rm -rf "$scratch"; exit 1; }
    mv -T "$scratch/$locale" "$target"
    rmdir "$scratch"
    echo "compiled $target"
done
