#!/usr/bin/env bash
# The settings pages and the game screen editor in a real window: Korvalink
# runs under Xvfb, xdotool clicks and presses keys as a person would, and the
# window's pictures are checked at the places where each page shows its
# state. The pictures stay in OUT for a person to look at.
#
#   pages_window_test.sh KORVALINK DEMO_GBA OUT
set -euo pipefail

korvalink=$1
demo=$2
out=$3
for tool in Xvfb xdotool import compare convert; do
    command -v "$tool" >/dev/null || { echo "pages window test: $tool is missing"; exit 1; }
done

rm -rf "$out"
mkdir -p "$out/program"
# The program keeps its settings beside itself: a copy of its own.
cp "$korvalink" "$out/program/korvalink"
cp "$demo" "$out/program/demo.gba"
touch "$out/program/other.gba"
mkdir -p "$out/program/saves"
scale=2
failures=0

Xvfb -displayfd 3 -screen 0 800x700x24 -nolisten tcp 3>"$out/display" 2>/dev/null &
xvfb=$!
korvalinkPid=
cleanup() {
    [ -n "$korvalinkPid" ] && kill "$korvalinkPid" 2>/dev/null || true
    kill "$xvfb" 2>/dev/null || true
}
trap cleanup EXIT
for _ in $(seq 50); do [ -s "$out/display" ] && break; sleep 0.1; done
export DISPLAY=:$(cat "$out/display")
export SDL_AUDIODRIVER=dummy

# The program's visible window (SDL may make and drop others while it starts).
findWindow() {
    window=
    for _ in $(seq 100); do
        window=$(xdotool search --onlyvisible --pid "$korvalinkPid" --name '^Korvalink$' 2>/dev/null | tail -1 || true)
        [ -n "$window" ] && xdotool getwindowgeometry "$window" >/dev/null 2>&1 && return 0
        sleep 0.1
    done
    echo "no Korvalink window"
    exit 1
}
start() {
    (cd "$out/program" && exec ./korvalink "$@" --scale $scale --view handheld) >>"$out/korvalink.log" 2>&1 &
    korvalinkPid=$!
    sleep 1
    findWindow
}

# A click at the program's window position (x, y), the mouse held long enough
# for a running game to see the press.
# The window is turned a quarter in the vertical drawing, the menu with it:
# tap and shot then work in the menu's own (upright) coordinates.
turned=0
tapWindow() {
    xdotool mousemove --window "$window" $(($1 * scale + 1)) $(($2 * scale + 1)) mousedown 1
    sleep 0.3
    xdotool mouseup 1
    sleep 0.45
}
tap() {
    if [ "$turned" = 1 ]; then tapWindow $((293 - $2)) "$1"; else tapWindow "$1" "$2"; fi
}
# Rows of the settings pages: the middle of row r.
row() { tap 100 $((28 + 16 * $1 + 8)); }
shotWindow() {
    sleep 0.3
    findWindow
    import -window "$window" "$out/$1.png"
}
shot() {
    shotWindow "$1"
    if [ "$turned" = 1 ]; then mogrify -rotate -90 "$out/$1.png"; fi
}
rgb565() {
    local c=$(($1))
    echo "rgb($(((c >> 11) * 255 / 31)),$((((c >> 5) & 63) * 255 / 63)),$(((c & 31) * 255 / 31)))"
}
# The blend of colour over pixel with a weight of 0 to 32, per RGB565 field.
blend() {
    local c=$(($1)) p=$(($2)) w=$3 v=$((32 - $3))
    printf '0x%04X' $(((((p >> 11) * v + (c >> 11) * w) / 32) << 11 |
        ((((p >> 5) & 63) * v + ((c >> 5) & 63) * w) / 32) << 5 | (((p & 31) * v + (c & 31) * w) / 32)))
}
# Pixels of colour (RGB565) in the program's rectangle (x, y, w, h) of a picture.
count() {
    local picture=$out/$1.png colour=$2 x=$3 y=$4 w=$5 h=$6
    local W=$((w * scale)) H=$((h * scale))
    convert "$picture" -crop "${W}x${H}+$((x * scale))+$((y * scale))" +repage "$out/crop.png"
    convert -size "${W}x${H}" "xc:$(rgb565 "$colour")" "$out/solid.png"
    local differ
    differ=$(compare -metric AE -fuzz 3% "$out/crop.png" "$out/solid.png" null: 2>&1 || true)
    echo $(((W * H - ${differ%% *}) / (scale * scale)))
}
check() {
    if eval "$2"; then echo "ok   $1"; else echo "FAIL $1 ($2)"; failures=$((failures + 1)); fi
}
# Mean red and blue (0 to 255) of the rectangle.
meanRed() { convert "$out/$1.png" -crop "$(($4 * scale))x$(($5 * scale))+$(($2 * scale))+$(($3 * scale))" +repage -scale '1x1!' -format '%[fx:int(255*r)]' info:; }
meanGreen() { convert "$out/$1.png" -crop "$(($4 * scale))x$(($5 * scale))+$(($2 * scale))+$(($3 * scale))" +repage -scale '1x1!' -format '%[fx:int(255*g)]' info:; }
meanBlue() { convert "$out/$1.png" -crop "$(($4 * scale))x$(($5 * scale))+$(($2 * scale))+$(($3 * scale))" +repage -scale '1x1!' -format '%[fx:int(255*b)]' info:; }

Panel=0x208E Marker=0xF884 White=0xFFFF Strip=0x631F Picture=0xC618 Plain=0x1184 TallPanel=0x294C
Prompt=$(blend 0x4284 $Panel 28)

# --- First session: the demo runs from the command line.
start demo.gba
shot demo-before
check "the demo starts in its first scene (blue sky)" "[ $(meanBlue demo-before 0 100 240 15) -gt $(($(meanRed demo-before 0 100 240 15) + 20)) ]"
tap 120 100  # the game picture: paused, main menu

# Edit Game Screen(H): the A button, 32 x 32, below the picture.
tap 184 156  # System
row 5
tap 22 10  # A in the region strip
tap 66 60
tap 66 60  # width 32
tap 174 60
tap 174 60  # height 32
tap 160 230
shot edit-h
check "H preview: the marked strip on top" "[ $(count edit-h $Strip 60 84 120 12) -eq 1440 ]"
check "H preview: the game picture at rows 76 to 243" "[ $(count edit-h $Picture 60 122 120 84) -eq 10080 ]"
check "H preview: no picture row above or below it" "[ $(count edit-h $Picture 60 121 120 1) -eq 0 ] && [ $(count edit-h $Picture 60 206 120 1) -eq 0 ]"
check "H preview: the A button drawn where it was placed (192, 280)" "[ $(count edit-h $Plain 156 224 16 16) -lt 30 ] && [ $(count edit-h $Plain 140 224 16 16) -eq 144 ]"
check "the size line reads white for a button" "[ $(count edit-h $White 18 56 40 7) -gt 20 ]"
tap 10 250  # Return: the System page
shot system
check "the System page's panel" "[ $(count system $Panel 40 12 4 200) -eq 800 ]"
row 6  # Edit Game Screen(V)
shot edit-v
check "V preview: the marked strip at the right end" "[ $(count edit-v $Strip 188 100 12 120) -eq 1440 ]"
check "V preview: the game picture at x 40, y 40" "[ $(count edit-v $Picture 60 120 120 84) -eq 10080 ] && [ $(count edit-v $Picture 59 120 1 84) -eq 0 ]"
check "V preview: no button placed" "[ $(count edit-v $Plain 40 100 148 20) -eq 1665 ]"
tap 10 250
row 2  # Misc. Information
shot info
check "Misc. Information: the tall panel" "[ $(count info $TallPanel 6 2 228 20) -gt 4000 ]"
check "Misc. Information: three entries listed, no fourth" "[ $(count info $White 22 56 60 7) -gt 5 ] && [ $(count info $White 22 88 60 7) -gt 5 ] && [ $(count info $White 22 104 200 7) -eq 0 ]"
tap 100 100  # back to the System page
row 10  # Return: the main menu

# The A button pressed in the running demo moves it to its next scene.
tap 120 92  # Resume
shot demo-running
check "the A button shows below the game picture" "[ $(count demo-running 0x0000 192 252 32 32) -lt 700 ] && [ $(count demo-running 0x0000 150 252 32 32) -eq 1024 ]"
tap 208 268
sleep 1
shot demo-after-a
check "pressing the A button region switched the demo to its second scene (orange floor)" "[ $(meanRed demo-after-a 0 100 240 15) -gt $(($(meanBlue demo-after-a 0 100 240 15) + 30)) ]"
tap 120 100  # paused again

# Control: capture a key for B.
tap 184 92
shot control-before
row 1
shot control-capture
check "Control: the prompt box" "[ $(count control-capture $Prompt 100 148 40 6) -eq 240 ]"
check "Control: \"Press Button to map\" in white" "[ $(count control-capture $White 60 128 114 7) -gt 60 ]"
row 10  # ignored while the capture waits
xdotool key --window "$window" k
sleep 0.5
shot control-after
check "Control: the prompt is gone after the key" "[ $(count control-after $Prompt 100 148 40 6) -eq 0 ] && [ $(count control-after $Panel 100 148 40 6) -eq 240 ]"
convert "$out/control-before.png" -crop "$((48 * scale))x$((7 * scale))+$((130 * scale))+$((44 * scale))" +repage "$out/code-before.png"
convert "$out/control-after.png" -crop "$((48 * scale))x$((7 * scale))+$((130 * scale))+$((44 * scale))" +repage "$out/code-after.png"
check "Control: B's code changed" "[ \"\$(compare -metric AE \"$out/code-before.png\" \"$out/code-after.png\" null: 2>&1 || true)\" != 0 ]"
row 10

# Video: one frame skipped, the vertical drawing, the speed line.
tap 56 156
row 1
row 7
turned=1  # the window turns at once, and the page with it
row 8
shot video
check "Video: the marker on 1 Frame Skipping only" "[ $(count video $Marker 48 44 5 7) -gt 5 ] && [ $(count video $Marker 48 28 5 7) -eq 0 ] && [ $(count video $Marker 48 60 5 7) -eq 0 ]"
check "Video: the marker on Vertical Drawing only" "[ $(count video $Marker 48 140 5 7) -gt 5 ] && [ $(count video $Marker 48 124 5 7) -eq 0 ]"
row 10

tap 120 156  # Sound
shot sound
check "Sound: its rows drawn" "[ $(count sound $White 56 28 48 7) -gt 20 ] && [ $(count sound $White 56 60 100 7) -gt 20 ]"
row 10

# Escape from Korvalink ends the program and keeps the settings.
tap 184 156
row 8
for _ in $(seq 50); do kill -0 "$korvalinkPid" 2>/dev/null || break; sleep 0.1; done
check "Escape from Korvalink ended the program" "! kill -0 $korvalinkPid 2>/dev/null"
korvalinkPid=
check "the settings file was written" "[ \$(stat -c %s \"$out/program/Korvalink.cfg\") -eq 2712 ]"

# --- Second session: the settings are back; the demo starts in the vertical
# drawing, the window turned for the sideways view.
start demo.gba
shotWindow demo-vertical
# The picture at (40, 40) of the sideways view, which the window shows upright.
check "the demo starts turned, its picture at (40, 40) of the sideways view" "[ $(meanBlue demo-vertical 40 90 240 15) -gt $(($(meanRed demo-vertical 40 90 240 15) + 20)) ] && [ $(count demo-vertical 0x0000 0 100 40 100) -eq 4000 ] && [ $(count demo-vertical 0x0000 100 0 100 40) -eq 4000 ]"
tapWindow 160 140  # the game picture: paused, main menu (turned with the window)
findWindow
tap 56 156
shot video-again
check "Video again: frame skip 1 and the vertical drawing kept" "[ $(count video-again $Marker 48 44 5 7) -gt 5 ] && [ $(count video-again $Marker 48 140 5 7) -gt 5 ]"
# The arrow keys and Enter work the rows: down to 2 Frames Skipping.
xdotool key --window "$window" Down Down Down Return
shot video-keys
check "Video by keys: the marker on 2 Frames Skipping" "[ $(count video-keys $Marker 48 60 5 7) -gt 5 ] && [ $(count video-keys $Marker 48 44 5 7) -eq 0 ]"
row 10
tap 184 92
shot control-again
convert "$out/control-again.png" -crop "$((48 * scale))x$((7 * scale))+$((130 * scale))+$((44 * scale))" +repage "$out/code-again.png"
check "Control again: B's new code kept" "[ \"\$(compare -metric AE \"$out/code-after.png\" \"$out/code-again.png\" null: 2>&1 || true)\" = 0 ]"
row 10
tap 184 156
row 5
shot edit-h-again
check "Edit Game Screen(H) again: the A button kept" "[ $(count edit-h-again $Plain 156 224 16 16) -lt 30 ]"

# Edit Game Screen(V): the B button, 48 x 48, pulled back to the sideways
# view's bottom right corner; pressed in the turned demo it goes back a scene.
tap 10 250
row 6
tap 38 10
for _ in 1 2 3 4; do tap 66 60; tap 174 60; done
tap 200 220
shot edit-v-b
check "V preview: the B button at (240, 192), its right edge at 288" "[ $(count edit-v-b $Plain 160 204 24 16) -lt 20 ] && [ $(count edit-v-b $Plain 136 204 24 16) -eq 216 ]"
tap 10 250
row 10
tap 120 92  # Resume: turned again
findWindow
tapWindow 264 216
sleep 1
shotWindow demo-vertical-after-b
check "pressing the B button region in the turned window went back to the third scene (green)" "[ $(meanGreen demo-vertical-after-b 40 90 240 15) -gt $(($(meanRed demo-vertical-after-b 40 90 240 15) + 20)) ]"

rm -f "$out/crop.png" "$out/solid.png"
echo "pictures in $out"
[ "$failures" -eq 0 ]
