#!/usr/bin/env bash
# Runs the phone page's browser tests: installs playwright-core from the lock file when it is
# missing and drives Debian's chromium (never a downloaded browser).
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
bin="$1"
shots="$2"
command -v chromium >/dev/null || { echo "chromium is not installed (scripts/install-deps)"; exit 1; }
if [ ! -d "$here/node_modules/playwright-core" ]; then
  (cd "$here" && PLAYWRIGHT_SKIP_BROWSER_DOWNLOAD=1 npm ci --no-audit --no-fund)
fi
exec node "$here/phone_page.test.mjs" "$bin" "$shots"
