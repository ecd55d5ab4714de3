#!/usr/bin/env bash
# Renews the user guide's screenshots (docs/guide/*.png): the real picmetra under Xvfb, driven
# by xdotool through the tools and the courses of work that docs/guide.md describes.
#   docs/make-guide.sh [BUILD]    BUILD: a build folder (default build/release, configured in
#                                 Release and built here when needed)
# Needs xvfb, xdotool and imagemagick (scripts/deps test installs them).
#
# The pictures are made in a folder of their own and replace docs/guide/*.png only when every
# step succeeded, so a failed run leaves the guide as it was. Every step that waits for a window
# gives up after a while and says which step failed; the screen at that moment is kept.
# Commands that only some versions of the program have (they are looked up in the sources) are
# shown when present and left out otherwise.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(realpath -m "${1:-$root/build/release}")"
out="$root/docs/guide"

if [ -z "${GUIDE_DISPLAY:-}" ]; then
    for tool in xvfb-run xdotool convert import python3; do
        command -v $tool > /dev/null || { echo "make-guide: $tool is missing" >&2; exit 1; }
    done
    if [ ! -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DPICMETRA_TESTS=OFF \
              -DPICMETRA_BENCH=OFF > /dev/null
    fi
    cmake --build "$build" -j"$(nproc)" --target picmetra picmetra-cli translations
    # One X server of its own, the size of a small laptop screen.
    GUIDE_DISPLAY=1 exec xvfb-run -a -s "-screen 0 1280x800x24" "$0" "$build"
fi

app="$build/picmetra" cli="$build/picmetra-cli"
work="$(mktemp -d)"
shots="$work/shots"
pid=""
step="starting"
cleanup() {
    local rc=$?
    [ -n "$pid" ] && kill "$pid" 2>/dev/null
    if [ $rc -ne 0 ]; then
        import -window root /tmp/make-guide-failed.png 2> /dev/null || true
        echo "make-guide: failed at: $step (the screen then: /tmp/make-guide-failed.png," \
             "the program's output: /tmp/make-guide-picmetra.log); docs/guide is unchanged" >&2
        cp "$work/picmetra.log" /tmp/make-guide-picmetra.log 2> /dev/null || true
    fi
    rm -rf "$work"
}
trap cleanup EXIT
export XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
mkdir -p "$XDG_RUNTIME_DIR" "$shots" && chmod 700 "$XDG_RUNTIME_DIR"
unset QT_QPA_PLATFORM
cd "$work"

# What this version of the program has, by the names in its sources.
has() { grep -q "\"$1\"" "$root"/src/app/*.cpp; }
# The tool bar's buttons in their order, top to bottom.
mapfile -t tools < <(python3 - "$root/src/app/mainform.cpp" <<'PY'
import re, sys
src = open(sys.argv[1], encoding="utf-8").read()
block = src[src.index("kTools[]"):]
block = block[:block.index("};")]
print("\n".join(re.findall(r'\{"(\w+Btn)"', block)))
PY
)
[ "${#tools[@]}" -ge 10 ] || { echo "make-guide: no tool bar found in the sources" >&2; exit 1; }

# --- The pictures the guide measures on --------------------------------------------------------
step="making the pictures"
# A ground plan of 900 x 600 pixels at 1:100 with a scale bar: 500 pixels are 5 m.
paper='#fbf9f3'
convert -size 900x600 xc:"$paper" \
    -fill none -stroke '#2d2d2d' -strokewidth 10 -draw "rectangle 60,60 840,470" \
    -strokewidth 8 -draw "line 480,60 480,250" -draw "line 480,330 480,470" \
    -draw "line 480,250 620,250" -draw "line 700,250 840,250" \
    -strokewidth 2 -stroke '#555' -draw "arc 620,170 780,330 180,270" -draw "line 620,250 620,170" \
    -stroke '#8a6d3b' -strokewidth 3 -fill '#e8d9b8' -draw "ellipse 270,280 95,60 0,360" \
    -fill '#c9d7e6' -stroke '#557' -strokewidth 2 -draw "rectangle 560,330 800,440" \
    -stroke '#777' -strokewidth 2 -fill '#ddd' \
    -draw "circle 150,200 150,212" -draw "circle 200,200 200,212" -draw "circle 390,200 390,212" \
    -draw "circle 150,360 150,372" -draw "circle 200,360 200,372" \
    -stroke none -fill '#444' -font DejaVu-Sans -pointsize 22 \
    -draw "text 90,100 'Wohnen'" -draw "text 510,100 'Küche'" -draw "text 510,300 'Bad'" \
    -fill none -stroke '#222' -strokewidth 3 -draw "line 100,530 600,530" \
    -draw "line 100,518 100,542" -draw "line 600,518 600,542" -draw "line 350,522 350,538" \
    -stroke none -fill '#222' -pointsize 18 -draw "text 93,565 '0'" -draw "text 585,565 '5 m'" \
    -draw "text 620,537 'Maßstab 1:100'" plan.png
# A site plan at 1:500 as a two-page PDF of vector lines, as architects send them: the scale
# bar is 50 m, that is 100 mm on paper.
python3 - site.pdf <<'PY'
import sys
mm = 72 / 25.4
bar = 100 * mm
pages = []
for n in (1, 2):
    house = "0.6 0.2 0.2 RG 3 w 150 140 %.2f %.2f re S" % (24 * mm, 16 * mm) if n == 1 else \
            "0.2 0.4 0.6 RG 3 w 120 120 %.2f %.2f re S" % (40 * mm, 12 * mm)
    ops = ["0.15 0.15 0.15 RG 2 w 60 60 470 300 re S",
           "1 w 60 420 m %.2f 420 l S" % (60 + bar),
           "60 412 m 60 428 l S %.2f 412 m %.2f 428 l S" % (60 + bar, 60 + bar),
           "%.2f 416 m %.2f 424 l S" % (60 + bar / 2, 60 + bar / 2),
           house,
           "BT /F1 14 Tf 60 440 Td (Lageplan Seite %d   M 1:500) Tj ET" % n,
           "BT /F1 11 Tf 56 400 Td (0) Tj ET",
           "BT /F1 11 Tf %.2f 400 Td (50 m) Tj ET" % (50 + bar)]
    pages.append("\n".join(ops).encode())
objs = ["<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [%s] /Count %d >>" % (" ".join("%d 0 R" % (4 + 2 * i) for i in range(len(pages))), len(pages)),
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"]
for i, content in enumerate(pages):
    objs.append("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 500] /Resources << /Font << /F1 3 0 R >> >> /Contents %d 0 R >>" % (5 + 2 * i))
    objs.append(b"<< /Length %d >>\nstream\n" % len(content) + content + b"\nendstream")
data, offsets = b"%PDF-1.4\n", []
for i, o in enumerate(objs):
    offsets.append(len(data))
    data += b"%d 0 obj\n" % (i + 1) + (o if isinstance(o, bytes) else o.encode()) + b"\nendobj\n"
xref = len(data)
data += b"xref\n0 %d\n0000000000 65535 f \n" % (len(objs) + 1) + b"".join(b"%010d 00000 n \n" % o for o in offsets)
data += b"trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objs) + 1, xref)
open(sys.argv[1], "wb").write(data)
PY

# --- Driving the program -----------------------------------------------------------------------
settle() { sleep "${1:-0.5}"; }
# Waits up to 15 s for a visible window whose title matches; prints its id.
find_window() {
    local id
    for _ in $(seq 60); do
        id=$(xdotool search --onlyvisible --name "$1" 2> /dev/null | tail -1) && [ -n "$id" ] &&
            { echo "$id"; return 0; }
        sleep 0.25
    done
    echo "make-guide: no window \"$1\" appeared" >&2
    return 1
}
wait_window() { find_window "$1" > /dev/null; settle; }
wait_gone() {
    for _ in $(seq 40); do
        xdotool search --onlyvisible --name "$1" > /dev/null 2>&1 || return 0
        sleep 0.25
    done
    echo "make-guide: the window \"$1\" stayed open" >&2
    return 1
}
session=0
start() {
    # Each run of the program with a data folder of its own: no work to recover from an earlier
    # run, no language chosen before.
    session=$((session + 1))
    export XDG_DATA_HOME="$work/data$session"
    "$app" "$@" > "$work/picmetra.log" 2>&1 &
    pid=$!
    win=$(find_window "Tervalo Picmetra")
    # Without a window manager the window is placed and sized by us.
    xdotool windowmove "$win" 0 0 windowsize "$win" 1280 800
    settle 1.5
}
click() { xdotool mousemove "$1" "$2" click "${3:-1}"; settle 0.3; }
# The tool bar on the left: a button each 32 pixels.
tool() {
    local i
    for i in "${!tools[@]}"; do
        [ "${tools[$i]}" = "$1" ] && { click 19 $((71 + 32 * i)); return 0; }
    done
    echo "make-guide: no tool button $1" >&2
    return 1
}
keys() { xdotool windowfocus --sync "$win"; settle 0.2; xdotool key "$@"; settle; }
type_text() { xdotool type --delay 20 "$1"; }
# Opens the menu that lies LEFT places to the left of "File" (counting round from the last
# menu, "Help"), then presses the given keys in it; the first item is active when it opens.
menu() {
    local left=$1; shift
    click 20 8
    for _ in $(seq "$left"); do xdotool key Left; settle 0.2; done
    [ $# -eq 0 ] || xdotool key "$@"
    settle
}
# Where the picture lies on the screen: the plan's paper colour bounds it. Sets PX PY (the
# screen position of picture pixel 0,0) and PS (screen pixels per picture pixel).
find_picture() {
    import -window root "$work/screen.png"
    local box
    box=$(convert "$work/screen.png" -fill black +opaque "$paper" -fill white -opaque "$paper" \
          -trim -format '%w %h %X %Y' info:)
    read -r pw _ PX PY <<< "$box"
    PX=${PX#+} PY=${PY#+}
    PS=$(awk -v w="$pw" -v W="$1" 'BEGIN { printf "%.5f", w / W }')
}
# A click on picture pixel X Y.
pic() {
    click "$(awk -v p="$PX" -v s="$PS" -v x="$1" 'BEGIN { printf "%d", p + x * s + 0.5 }')" \
          "$(awk -v p="$PY" -v s="$PS" -v y="$2" 'BEGIN { printf "%d", p + y * s + 0.5 }')" "${3:-1}"
}
label() { settle; type_text "$1"; xdotool key Return; settle; } # the label dialog after each element
# Quits; work that is not saved is not kept (the program asks, the answer is "Discard").
quit() {
    keys ctrl+q
    for _ in $(seq 8); do kill -0 "$pid" 2>/dev/null || break; settle; done
    if kill -0 "$pid" 2>/dev/null; then xdotool key alt+d; settle; fi
    for _ in $(seq 8); do kill -0 "$pid" 2>/dev/null || break; settle; done
    kill "$pid" 2>/dev/null || true
    wait "$pid" || true
    pid=""
}
# A screenshot: the whole screen, or the part given as WxH+X+Y; small 8-bit PNGs for the guide.
shot() {
    import -window root "$work/screen.png"
    convert "$work/screen.png" ${2:+-crop "$2" +repage} -strip -colors 256 \
        -define png:compression-level=9 "$shots/$1.png"
    echo "  $1.png"
}
drawing=960x660+0+0 # the drawing area with the tool bar, without the results list

echo "Screenshots (into $out once all are made):"
step="opening the plan"
start
# Opening a picture: "File", "Open picture...", then the file dialog.
menu 0
shot open-picture 560x470+0+0
xdotool key Escape; settle
keys ctrl+o
wait_window "Open picture"
type_text "$work/plan.png"; xdotool key Return
wait_gone "Open picture"
settle 1.5
# 100 %: a picture pixel is a screen pixel.
click 119 35; xdotool key ctrl+a; type_text 100; xdotool key Return; settle
find_picture 900
ox=$PX oy=$PY # where the drawing area begins
shot window

step="calibrating"
# The graphical scale tool on the plan's scale bar: 500 pixels are 5 m.
tool massstabBtn
pic 100 530; pic 600 530
wait_window "^Scale$"
shot calibrate-dialog
xdotool key Tab ctrl+a; type_text 5; xdotool key Tab ctrl+a; type_text m; xdotool key Return
wait_gone "^Scale$"
shot tool-scale "$drawing"

step="measuring"
tool DimensionBtn; pic 60 60; pic 840 60; pic 450 14; label "Nordwand"
shot tool-distance "$drawing"
tool StreckeBtn; pic 160 420; pic 420 420; pic 420 290; pic 560 290; pic 560 290 3
label "Weg zum Bad"
shot tool-path "$drawing"
tool PolygonBtn; pic 486 66; pic 834 66; pic 834 244; pic 486 244; pic 486 244 3; label "Küche"
shot tool-polygon "$drawing"
tool RectBtn; pic 560 330; pic 800 440; label "Wanne"
shot tool-rectangle "$drawing"
tool CircleBtn; pic 175 220; pic 365 340; label "Tisch"
shot tool-ellipse "$drawing"
tool SchraegBtn; pic 870 65; pic 870 245; pic 890 155
wait_window "[Ss]lope"
shot slope-dialog
xdotool key ctrl+a; type_text 35; xdotool key Return; label "Dachfläche"
shot tool-slanted "$drawing"
if has WinkelBtn; then
    # At the bathtub's corner: the vertex, then the ends of both arms.
    tool WinkelBtn; pic 560 440; pic 560 330; pic 800 330; label "Diagonale"
    shot tool-angle "$drawing"
fi
if has AnzahlBtn; then
    tool AnzahlBtn
    pic 150 200; pic 200 200; pic 390 200; pic 150 360; pic 200 360; pic 200 360 3; label "Stühle"
    shot tool-count "$drawing"
fi
tool TextBtn; pic 90 140; label "Erdgeschoss"
shot tool-text "$drawing"
# The pointer: a click on the north wall's dimension selects it and shows its handles.
tool ZeigerBtn; pic 450 14
shot tool-pointer "$drawing"
# The results list with its totals, wider for the picture: its edge dragged to the left.
xdotool mousemove 998 400 mousedown 1 mousemove 900 400 mousemove 700 400 mouseup 1; settle
shot results 600x780+680+0
xdotool mousemove 698 400 mousedown 1 mousemove 800 400 mousemove 998 400 mouseup 1; settle

step="saving the project"
keys ctrl+shift+s
wait_window "Save project"
type_text "$work/Erdgeschoss.ver"; xdotool key Return
wait_gone "Save project"
settle 1
test -s "$work/Erdgeschoss.ver"
# The picture a file manager shows for the project.
"$cli" thumbnail "$work/Erdgeschoss.ver" "$shots/thumbnail.png" --size 256
echo "  thumbnail.png"

step="printing"
keys ctrl+p
print=$(find_window "^Print")
settle 1
eval "$(xdotool getwindowgeometry --shell "$print" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
if has TrueScaleCheck; then
    click $((X + 250)) $((Y + 160)) # "True to scale", at the scale it offers first, 1 : 50
    settle 1
fi
shot print "$((WIDTH + 20))x$((HEIGHT + 20))+$((X - 10))+$((Y - 10))"
xdotool key Escape
wait_gone "^Print"

step="the hand"
tool HandBtn
xdotool mousemove 500 400 mousedown 1 mousemove 450 360 mousemove 400 330 mouseup 1; settle
shot tool-hand "$drawing"
quit

step="opening a PDF plan"
start
keys ctrl+o
wait_window "Open picture"
type_text "$work/site.pdf"; xdotool key Return
page=$(find_window "^Choose page")
settle 1.5
eval "$(xdotool getwindowgeometry --shell "$page" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
shot pdf-page "$((WIDTH + 20))x$((HEIGHT + 20))+$((X - 10))+$((Y - 10))"
xdotool key Return
wait_gone "^Choose page"
settle 1.5
# 60 %: the whole page in view. The page is drawn at 150 dpi: a point is 150/72 pixels.
click 119 35; xdotool key ctrl+a; type_text 60; xdotool key Return; settle
PX=$ox PY=$oy PS=0.6
pt() { pic "$(awk -v x="$1" 'BEGIN { printf "%d", x * 150 / 72 }')" \
           "$(awk -v y="$2" 'BEGIN { printf "%d", (500 - y) * 150 / 72 }')" "${3:-1}"; }
if has AusZeichnungsmastab1; then
    step="calibrating from the drawing scale"
    menu 3 Down Down Return # "Scale", its third item "From drawing scale..."
    dialog=$(find_window "^From drawing scale$")
    xdotool key ctrl+a; type_text "1 : 500"; xdotool key Tab Home Down Down Down; settle # m
    eval "$(xdotool getwindowgeometry --shell "$dialog" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
    shot drawing-scale "$((WIDTH + 20))x$((HEIGHT + 20))+$((X - 10))+$((Y - 10))"
    xdotool key Return
    wait_gone "^From drawing scale$"
else
    # The scale bar, 50 m from end to end.
    tool massstabBtn; pt 60 420; pt 343.46 420
    wait_window "^Scale$"
    xdotool key Tab ctrl+a; type_text 50; xdotool key Tab ctrl+a; type_text m; xdotool key Return
    wait_gone "^Scale$"
fi
step="measuring on the PDF plan"
tool RectBtn; pt 150 185.35; pt 218.03 140; label "Haus"
tool DimensionBtn; pt 60 360; pt 530 360; pt 295 375; label "Grundstück"
shot pdf-plan "$drawing"
quit

step="languages"
# A French column brought in as a table from a translator, then the menu and the whole window
# in French at once.
printf '%s\n' "German	Français" "Datei	Fichier" "Bearbeiten	Édition" "Einstellungen	Réglages" \
    "Ansicht	Affichage" "Maßstab	Échelle" "Sprache	Langue" "Hilfe	Aide" "Zoom:	Zoom :" \
    "Farbe wählen	Choisir la couleur" "Schrift...	Police..." "Linienbreite:	Épaisseur :" \
    "Pfeillänge	Longueur des flèches" "Zeige Bild	Afficher l'image" "Typ	Type" \
    "Bezeichnung	Libellé" "Länge/Umfang	Longueur/Périmètre" "Flächeninhalt	Surface" \
    "Winkel	Angle" "Einheit	Unité" "Abstand	Distance" "Polygon	Polygone" "Rechteck	Rectangle" \
    "Strecke	Chemin" "Summen	Totaux" "Anzahl	Nombre" "Ellipse	Ellipse" "Neigung	pente" \
    "M	É" "Marken	Marques" "Summe	Somme" > fr.tsv
start "$work/Erdgeschoss.ver"
settle 1
menu 2 Up Return # "Language", its last item "Translate..."
editor=$(find_window "^Translate$")
eval "$(xdotool getwindowgeometry --shell "$editor" | grep -E '^(X|Y|WIDTH|HEIGHT)=')"
ex=$X ey=$Y
shot translate-editor "$((WIDTH))x$((HEIGHT))+$X+$Y"
click $((ex + 136)) $((ey + 49)) # Import...
wait_window "Import translations"
type_text "$work/fr.tsv"; xdotool key Return
wait_gone "Import translations"
settle 1
xdotool key Return; settle # the note on what came in
shot translate-import "$((WIDTH))x$((HEIGHT))+$X+$Y"
# The rows still without French: the column chosen, then the filter.
click $((ex + 300)) $((ey + 49)); xdotool key Down Return; settle # Column: the second, Français
click $((ex + 364)) $((ey + 49)) # Only rows without a translation
shot translate-missing "$((WIDTH))x$((HEIGHT))+$X+$Y"
click $((ex + 364)) $((ey + 49))
click $((ex + 50)) $((ey + 21)) # Back...
settle; xdotool key Return; settle # the note after the editor
wait_gone "^Translate$"
menu 2
shot language-menu 560x300+0+0
xdotool key Down Down Return # the third language: the new column, by its name
settle 1
shot french
quit

# --- Into the guide ----------------------------------------------------------------------------
step="checking the pictures"
total=0
for f in "$shots"/*.png; do
    size=$(stat -c %s "$f")
    [ "$size" -lt 307200 ] || { echo "make-guide: $(basename "$f") is $size bytes" >&2; exit 1; }
    total=$((total + size))
done
mkdir -p "$out"
rm -f "$out"/*.png
cp "$shots"/*.png "$out/"
echo "$(ls "$shots" | wc -l) pictures, $((total / 1024)) KiB in $out"
# Pictures the guide names that this run did not make, and the other way round.
if [ -f "$root/docs/guide.md" ]; then
    for f in $(grep -o 'guide/[a-z0-9-]*\.png' "$root/docs/guide.md" | sort -u); do
        [ -f "$root/docs/$f" ] || echo "make-guide: docs/guide.md shows $f, which was not made" >&2
    done
    for f in "$out"/*.png; do
        grep -q "guide/$(basename "$f")" "$root/docs/guide.md" ||
            echo "make-guide: $(basename "$f") is not in docs/guide.md" >&2
    done
fi
