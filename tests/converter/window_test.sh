#!/usr/bin/env bash
# The converter's real window: runs tarvo-converter.exe under Wine on a private
# X server (Xvfb), checks the window's place, size and controls, takes
# screenshots, and drives it with xdotool: "Convert!" with the initial texts,
# then with typed names (a stand-in cbin.exe records how it was started), then
# with cbin.exe missing; Enter in a field of another group, and Esc.
#
#   window_test.sh PACKAGE WIN32_BUILD WORK PREFIX XWD2PNG CONTROLS.tsv
#
# PACKAGE holds tarvo-converter.exe, WIN32_BUILD the helpers tarvo-probe.exe
# and standin/cbin.exe; WORK receives the logs and screenshots; PREFIX is the
# Wine prefix, made on the first run. Exits 77 (skipped) where Wine or the X
# tools are missing or cannot start.
set -uo pipefail

package=$1 win32=$2 work=$3 prefix=$4 xwd2png=$5 expected=$6
caption='Tarvo Converter V.4.1.1 Redone'
title='Tarvo Converter'

say() { echo "converter-window: $*"; }
skip() {
    say "SKIPPED: $*"
    exit 77
}
fail() {
    say "FAILED: $*"
    exit 1
}

for tool in wine wineserver Xvfb xdotool xwd timeout; do
    command -v "$tool" >/dev/null 2>&1 || skip "$tool is not installed"
done

export WINEPREFIX=$prefix WINEDEBUG=-all
# No Mono, Gecko or menu entries: nothing to download, no dialogs.
export WINEDLLOVERRIDES="mscoree,mshtml,winemenubuilder.exe=d"

mkdir -p "$work"
run=$work/run
rm -rf "$run" "$work"/*.png "$work"/*.xwd
mkdir -p "$run"

xvfb_pid=
cleanup() {
    # Ends this prefix's Wine processes only, then the X server started here.
    timeout 30 wineserver -k >/dev/null 2>&1
    if [ -n "$xvfb_pid" ]; then
        kill "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
}
trap cleanup EXIT
timeout 30 wineserver -k >/dev/null 2>&1 # left over from an interrupted run

# A private X server on the first free display; it writes the number when ready.
: >"$work/display"
Xvfb -displayfd 3 -screen 0 1600x900x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do
    [ -s "$work/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
done
[ -s "$work/display" ] || skip "Xvfb could not start (see $work/xvfb.log)"
display=$(head -n 1 "$work/display")
export DISPLAY=":$display"

# The prefix is made once. Wine draws the window frames itself (no window
# manager runs), and reads the fonts of Debian's fonts-wine (MS Sans Serif,
# Marlett for the frame buttons) from the prefix's Fonts folder.
if [ ! -f "$prefix/vireo-ready" ]; then
    say "making the Wine prefix $prefix (once)"
    rm -rf "$prefix"
    timeout 300 wineboot -i >"$work/wineboot.log" 2>&1 ||
        skip "Wine cannot start: wineboot failed (see $work/wineboot.log)"
    timeout 60 wine reg add 'HKCU\Software\Wine\X11 Driver' /v Managed /d N /f \
        >>"$work/wineboot.log" 2>&1 || skip "Wine cannot start: reg failed"
    if [ -d /usr/share/wine/fonts ]; then
        ln -sf /usr/share/wine/fonts/* "$prefix/drive_c/windows/Fonts/"
    fi
    timeout 60 wineserver -w
    touch "$prefix/vireo-ready"
fi
# One server for the whole test: a program started while the previous one's
# server is still shutting down loses its connection on a loaded machine.
timeout 30 wineserver -p >/dev/null 2>&1

probe() { timeout 60 wine "$win32/tarvo-probe.exe" "$@" 2>/dev/null | tr -d '\r'; }
timeout 60 wine "$win32/tarvo-probe.exe" >/dev/null 2>&1
[ $? -eq 2 ] || skip "Wine cannot run Windows programs here"

cp "$package/tarvo-converter.exe" "$package/read-me.txt" "$win32/standin/cbin.exe" "$run/"
(cd "$run" && exec wine tarvo-converter.exe) >"$work/converter.log" 2>&1 &

# The window, its place and size.
wid=$(timeout 180 xdotool search --sync --name "^${caption//./\\.}\$" | head -n 1)
[ -n "$wid" ] || fail "the window '$caption' did not appear"
eval "$(xdotool getwindowgeometry --shell "$wid")"
say "window at $X,$Y, $WIDTH x $HEIGHT"
if [ "$WIDTH" != 378 ] || [ "$HEIGHT" != 689 ]; then
    fail "window is $WIDTH x $HEIGHT, not 378 x 689"
fi
if [ "$X" != 961 ] || [ "$Y" != 6 ]; then fail "window is at $X,$Y, not 961,6"; fi

# Its controls, as another program sees them.
probe controls "$caption" >"$work/controls.tsv"
read -r _ _ _ _ _ client_w client_h < <(head -n 1 "$work/controls.tsv")
[ -n "${client_h:-}" ] || fail "the probe could not read the window"
border=$(((WIDTH - client_w) / 2))
client_x=$((X + border)) client_y=$((Y + HEIGHT - client_h - border))
tail -n +2 "$work/controls.tsv" >"$work/controls-only.tsv"
awk -F'\t' '
    NR == FNR { if ($0 !~ /^#/ && $0 != "") { want[$1 FS $2 FS $3 FS $4] = $0; n++ } next }
    {
        key = $1 FS $2 FS $3 FS $4
        if (!(key in want)) { print "unexpected control: " $0; bad = 1; next }
        split(want[key], w, FS)
        for (i = 5; i <= 7; i++)
            if (w[i] != "*" && w[i] != $i) { print "control differs: " $0; print "  expected: " want[key]; bad = 1 }
        delete want[key]
    }
    END { for (k in want) { print "missing control: " want[k]; bad = 1 } exit bad }
' "$expected" "$work/controls-only.tsv" || fail "the controls differ from $expected"
say "all $(wc -l <"$work/controls-only.tsv") controls in place with their captions"

# Screen position of the middle of the control with TEXT in group box BOX.
spot() {
    awk -F'\t' -v box="$1" -v text="$2" -v cx="$client_x" -v cy="$client_y" '
        $1 == "TarvoGroupBox" { bx[$7] = $3; by[$7] = $4 }
        $2 == box && $7 == text && !found { x = $3 + int($5 / 2); y = $4 + int($6 / 2); found = 1 }
        END { if (!found) exit 1; print cx + x + bx[box], cy + y + by[box] }
    ' "$work/controls-only.tsv"
}
click() {
    local at x y
    at=$(spot "$1" "$2") || fail "no control '$2' in '$1'"
    read -r x y <<<"$at"
    xdotool mousemove "$x" "$y" click 1
}

# A screenshot once the screen stops changing, cut to the rectangle given.
shot() {
    local name=$1
    shift
    xwd -root -silent >"$work/$name.xwd"
    for _ in $(seq 20); do
        sleep 0.5
        xwd -root -silent >"$work/$name.next.xwd"
        cmp -s "$work/$name.xwd" "$work/$name.next.xwd" && break
        mv "$work/$name.next.xwd" "$work/$name.xwd"
    done
    "$xwd2png" "$work/$name.xwd" "$work/$name.png" "$@" || fail "cannot convert the screenshot"
    rm -f "$work/$name.xwd" "$work/$name.next.xwd"
    say "screenshot $work/$name.png"
}

# Waits for the message box CAPTION, checks its text and presses OK.
expect_box() {
    local text
    text=$(probe box "$1" 20000) || fail "no message box '$1' (expected '$2')"
    [ "$text" = "$2" ] || fail "message box '$1' says '$text', expected '$2'"
    probe press "$1" || fail "message box '$1' did not close"
    say "message box '$1': $text"
}

shot window "$X" "$Y" "$WIDTH" "$HEIGHT"

box='Vireo Conversion'
click "$box" 'Convert!'
expect_box Information 'Enter the original filename!'

# Names with blanks, typed into the two name fields.
click "$box" '.iso'
xdotool key --clearmodifiers End shift+Home && xdotool type --delay 20 'my game.iso'
click "$box" '.cbn'
xdotool key --clearmodifiers End shift+Home && xdotool type --delay 20 'my game.cbn'
click "$box" 'Convert!'
for _ in $(seq 200); do
    [ -f "$run/cbin-args.txt" ] && break
    sleep 0.1
done
[ -f "$run/cbin-args.txt" ] || fail "cbin.exe was not started"
text=$(probe box "$title" 20000) || fail "no completion message"
[ "$text" = 'Done!' ] || fail "completion message '$text'"
# The picture holds the window and the message box.
bid=$(xdotool search --name "^$title\$" | head -n 1)
[ -n "$bid" ] || fail "the completion message has no window"
eval "$(xdotool getwindowgeometry --shell "$bid" | sed 's/^/BOX_/')"
left=$((BOX_X < X ? BOX_X : X)) top=$((BOX_Y < Y ? BOX_Y : Y))
right=$((BOX_X + BOX_WIDTH > X + WIDTH ? BOX_X + BOX_WIDTH : X + WIDTH))
bottom=$((BOX_Y + BOX_HEIGHT > Y + HEIGHT ? BOX_Y + BOX_HEIGHT : Y + HEIGHT))
shot message "$left" "$top" $((right - left)) $((bottom - top))
probe press "$title" || fail "the completion message did not close"
expected_args=$(printf '%s\n' 'cbin.exe  9 "my game.iso" "my game.cbn"' 9 'my game.iso' 'my game.cbn')
[ "$(cat "$run/cbin-args.txt")" = "$expected_args" ] ||
    fail "cbin.exe was started as: $(cat "$run/cbin-args.txt")"
say "cbin.exe started as: $(head -n 1 "$run/cbin-args.txt")"

# Without cbin.exe the click says so instead of "Done!".
rm "$run/cbin.exe"
click "$box" 'Convert!'
expect_box "$title" 'Could not start cbin.exe'

# Enter in a field presses its group's button; fbacache.exe is not there.
click 'FBA Conversion' '.zip'
xdotool key --clearmodifiers End shift+Home && xdotool type --delay 20 'sf2.zip'
xdotool key --clearmodifiers Return
expect_box "$title" 'Could not start fbacache.exe'

# Esc anywhere runs the rename, which asks for its first field.
click "$box" '9'
xdotool key --clearmodifiers Escape
expect_box Information 'Enter the name of original format!'

probe close "$caption" || fail "cannot close the window"
for _ in $(seq 100); do
    xdotool search --name "^${caption//./\\.}\$" >/dev/null 2>&1 || break
    sleep 0.1
done
xdotool search --name "^${caption//./\\.}\$" >/dev/null 2>&1 && fail "the window did not close"
say "passed"
