#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Every source and script file of the project says its licence in its first lines, so that a
# file copied out of the tree still carries it.
# Usage: licence-headers.sh SOURCE_DIR
set -euo pipefail
cd "$1"
git rev-parse --git-dir >/dev/null 2>&1 || { echo "not a git checkout: nothing to check"; exit 0; }
missing=$(git ls-files -- '*.cpp' '*.h' '*.sh' '*.py' '*CMakeLists.txt' '.ci/run' |
    while read -r file; do
        [ -f "$file" ] || continue
        head -n 3 "$file" | grep -q 'SPDX-License-Identifier: MIT' || echo "$file"
    done)
if [ -n "$missing" ]; then
    echo "These files lack the line \"SPDX-License-Identifier: MIT\" in their first three lines:"
    echo "$missing"
    exit 1
fi
echo "every source and script file carries its licence"
