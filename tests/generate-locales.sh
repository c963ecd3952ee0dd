#!/bin/sh
# Generates the locales the tests run under into DIR (use it as LOCPATH), from the definitions
# of Debian's "locales" package; no change to the machine's own locales.
# Usage: generate-locales.sh DIR
set -eu
dir=$1
mkdir -p "$dir"
for locale in zh_CN en_US; do
    [ -f "$dir/$locale.UTF-8/LC_CTYPE" ] ||
        localedef -i "$locale" -f UTF-8 "$dir/$locale.UTF-8"
done
