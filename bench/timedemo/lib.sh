# Shell functions the timedemo benchmarks share (sourced by run.sh, pacing.sh and wine.sh).

# start_xvfb DISPLAY SIZE WORK [taskset CORES]: an Xvfb of its own on DISPLAY with a screen of
# SIZE (e.g. 1920x1080), its log in WORK; sets $xvfb to its pid. The caller kills it on exit.
start_xvfb() {
    local display=$1 size=$2 work=$3
    shift 3
    "$@" Xvfb "$display" -screen 0 "${size}x24" -nolisten tcp >"$work/xvfb.log" 2>&1 &
    xvfb=$!
    for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X${display#:}" ] && break; sleep 0.1; done
}

# data_folder BUILD RECORDING WORK: prints the data folder to run in: BUILD/data, or a copy of
# it in WORK with RECORDING (a recording.json5) in place of its own when RECORDING is given.
data_folder() {
    local build=$1 recording=$2 work=$3
    if [ -z "$recording" ]; then
        echo "$build/data"
        return
    fi
    cp -r "$build/data/." "$work/data"
    cp "$recording" "$work/data/recording.json5"
    echo "$work/data"
}

# write_readme_section README NAME TABLE: TABLE in place of whatever stands between the
# "<!-- NAME:begin -->" and "<!-- NAME:end -->" markers of README; nothing when they are missing.
write_readme_section() {
    python3 - "$1" "$2" "$3" <<'PY'
import sys
path, name, table = sys.argv[1:4]
text = open(path).read()
begin, end = f"<!-- {name}:begin -->", f"<!-- {name}:end -->"
if begin in text and end in text:
    head, rest = text.split(begin, 1)
    _, tail = rest.split(end, 1)
    open(path, "w").write(head + begin + "\n" + table + "\n" + end + tail)
PY
}
