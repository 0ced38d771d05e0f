#!/usr/bin/env bash
# Refreshes translations/*.ts from the texts marked in the code (tr, QT_TR_NOOP, QT_TRANSLATE_NOOP); the
# translations already written are kept, texts gone from the code are marked obsolete.
set -euo pipefail
cd "$(dirname "$0")/.."
lupdate=$(command -v lupdate || echo /usr/lib/qt6/bin/lupdate)
for ts in translations/*.ts; do
  "$lupdate" -locations none -no-obsolete app cli components convert platform search -ts "$ts"
done
