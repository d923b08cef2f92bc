#!/bin/sh
# Runs a Windows program under Wine with the build tree's own prefix (WINEPREFIX is set by the test).
export WINEDEBUG=-all
exec wine "$@"
