#!/usr/bin/env bash
# Fails, listing the differences, when a tracked .h or .cpp file is not
# formatted as .clang-format says. Fix with: clang-format -i <file>...
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files -z -- '*.h' '*.cpp' | xargs -0 -r clang-format --dry-run -Werror
echo "check-format: $(git ls-files -- '*.h' '*.cpp' | wc -l) files formatted"
