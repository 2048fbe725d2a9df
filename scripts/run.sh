#!/usr/bin/env bash
# Installs what is missing, builds, and starts SEO Marvolent.
source "$(dirname "${BASH_SOURCE[0]}")/common.sh"
ensure_packages
# The program and its database only: the tests are test.sh's.
build seomarvolent
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display to open SEO Marvolent on: run this from a desktop session (DISPLAY or WAYLAND_DISPLAY is unset)." >&2
  exit 1
fi
exec "$BUILD/bin/seomarvolent"
