#!/bin/sh
# The installed game's launcher: the program reads its data from the working directory and no
# command line, so this enters the data folder and starts it there. Paths are relative to the
# launcher's own place, so a package and a `cmake --install --prefix ANYWHERE` both work.
here=$(dirname "$(readlink -f "$0")")
data="$here/@KORVANTIDE_LAUNCHER_DATA@"
program="$here/@KORVANTIDE_LAUNCHER_PROGRAM@"
cd "$data" 2>/dev/null || { echo "korvantide: the data folder $data is missing; reinstall the game" >&2; exit 1; }
exec "$program"
