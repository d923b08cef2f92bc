#!/bin/sh
# Starts the build tree's Wine prefix (WINEPREFIX), of the bitness WINEARCH names (win32 or
# win64). A prefix that does not start is made anew: one of the other bitness, or one made
# before the 32-bit loader was installed ("could not load kernel32.dll"). It holds nothing
# but what the tests put there.
: "${WINEPREFIX:?the prefix is set by the test}"
export WINEDEBUG=-all
wine wineboot.exe -i && exit 0
echo "the Wine prefix $WINEPREFIX did not start: making it anew"
"${WINESERVER:-wineserver}" -k 2>/dev/null || true
rm -rf "$WINEPREFIX"
exec wine wineboot.exe -i
