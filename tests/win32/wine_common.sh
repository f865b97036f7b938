# Shared by the checks that run the Windows programs under Wine (sourced, not run). The caller
# may set WINEPREFIX (scripts/windows prepares one); WINEDEBUG is quiet unless set.
# Exit status 77 tells ctest that a check was skipped.
export WINEDEBUG=${WINEDEBUG:--all}
wine64=${KORVANTIDE_WINE64:-/usr/lib/wine/wine64}
[ -x "$wine64" ] || wine64=$(command -v wine64 || command -v wine || true)
skip() { echo "skipped: $*"; exit 77; }
fail() { echo "FAILED: $*"; exit 1; }
[ -n "$wine64" ] || skip "wine64 is not installed"
