#!/usr/bin/env bash
# From the distribution folder: install silently into a sandbox, twice (the second over the
# first), run the installed picmetra-cli, uninstall, and nothing may be left behind.
# usage: roundtrip.sh DISTDIR WORKDIR
set -euo pipefail
dist=$1 work=$2
rm -rf "$work" && mkdir -p "$work/home"
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" SETUP_ROOT="$work/sys"
export SETUP_OPEN_COMMAND=true
export -n DISPLAY 2>/dev/null || true
before=$(cd "$work" && find . | sort)

"$dist/setup" -silent
"$dist/setup" -silent
dest="$XDG_DATA_HOME/Picmetra"
test -x "$dest/picmetra" && test -x "$dest/picmetra-cli" && test -f "$dest/translate.dat"
test -x "$dest/uninstall"
test -f "$XDG_DATA_HOME/applications/Tervalo Picmetra/Picmetra.desktop"
test -f "$HOME/Desktop/Picmetra.desktop"
QT_QPA_PLATFORM=offscreen "$dest/picmetra-cli" --help | grep -q 'picmetra-cli COMMAND'

# The desktop's side: the icon, the project type, its default program and the thumbnailer.
share=$XDG_DATA_HOME
shortcut="$share/applications/Tervalo Picmetra/Picmetra.desktop"
test -f "$share/icons/hicolor/scalable/apps/picmetra.svg" && test -f "$share/icons/hicolor/48x48/apps/picmetra.png"
grep -qx 'Icon=picmetra' "$shortcut"
grep -qx "Exec=\"$dest/picmetra\" %f" "$shortcut"
desktop-file-validate "$shortcut"
grep -q ':application/x-picmetra-project:\*\.ver$' "$share/mime/globs2"
test "$(XDG_DATA_DIRS="$work/none" XDG_CONFIG_HOME="$work/none" XDG_CONFIG_DIRS="$work/none" \
        env -u XDG_CURRENT_DESKTOP xdg-mime query default application/x-picmetra-project)" \
     = "Tervalo Picmetra-Picmetra.desktop"
grep -qx "Exec=$dest/picmetra-cli thumbnail %i %o --size %s" "$share/thumbnailers/picmetra.thumbnailer"
printf 'P6\n8 4\n255\n%s' "$(head -c 96 /dev/zero | tr '\0' 'x')" > "$work/pic.ppm"
QT_QPA_PLATFORM=offscreen "$dest/picmetra-cli" new "$work/pic.ppm" -o "$work/p.ver"
QT_QPA_PLATFORM=offscreen "$dest/picmetra-cli" thumbnail "$work/p.ver" "$work/thumb.png" --size 16
rm "$work/pic.ppm" "$work/p.ver" "$work/thumb.png"

"$dest/uninstall" -silent "$dest/"
after=$(cd "$work" && find . | sort)
if [ "$before" != "$after" ]; then
    echo "left behind:"; diff <(echo "$before") <(echo "$after") || true
    exit 1
fi
echo "1 passed, 0 failed"
