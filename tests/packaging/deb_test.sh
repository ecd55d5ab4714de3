#!/usr/bin/env bash
# Builds the Debian package from the test build's binaries (not stripped, not compressed: the
# contents are what is checked, and this keeps the run short), unpacks it into a temporary root
# and checks it the way the desktop and dpkg see it.
# usage: deb_test.sh BUILDDIR WORKDIR VERSION     exits 77 (skipped) without dpkg-deb
set -euo pipefail
build=$1 work=$2 version=$3
command -v dpkg-deb > /dev/null || { echo "dpkg-deb missing: skipped"; exit 77; }
for tool in dpkg-shlibdeps desktop-file-validate update-mime-database update-desktop-database xdg-mime; do
    command -v $tool > /dev/null || { echo "$tool missing (scripts/deps test installs it)"; exit 1; }
done
rm -rf "$work" && mkdir -p "$work"
failures=0
check() { # description, command...
    local what=$1; shift
    if "$@" > "$work/check.log" 2>&1; then echo "ok: $what"
    else echo "FAILED: $what"; cat "$work/check.log"; failures=$((failures + 1)); fi
}

(cd "$build" && cpack -G DEB -B "$work/pkg" -D CPACK_STRIP_FILES=OFF \
    -D CPACK_DEBIAN_COMPRESSION_TYPE=none > "$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb="$work/pkg/picmetra_${version}_$(dpkg --print-architecture).deb"
check "the package is named picmetra_<version>_<arch>.deb" test -f "$deb"
field() { dpkg-deb -f "$deb" "$1"; }
check "package name" test "$(field Package)" = picmetra
check "a maintainer with an address" grep -qE '^.+ <[^ @]+@[^ @]+>$' <<< "$(field Maintainer)"
check "a summary and a long description" test "$(dpkg-deb -f "$deb" Description | wc -l)" -ge 3
depends=$(field Depends)
# The Qt and SANE libraries come from dpkg-shlibdeps, the plugins from the package's own list.
for dep in libqt6widgets6 libqt6gui6 libqt6printsupport6 libqt6svg6 libsane1 libjpeg62-turbo libc6 \
           qt6-qpa-plugins qt6-image-formats-plugins; do
    check "depends on $dep" grep -qE "(^|, )$dep( |,|$)" <<< "$depends"
done

root="$work/root"
dpkg -x "$deb" "$root"
usr="$root/usr"
check "the two programs in /usr/bin" test -x "$usr/bin/picmetra" -a -x "$usr/bin/picmetra-cli"
check "translate.dat is the built table" cmp "$build/translate.dat" "$usr/share/picmetra/translate.dat"
check "nothing of setup in the package" test ! -e "$usr/bin/setup" -a ! -e "$usr/bin/uninstall"

desktop="$usr/share/applications/picmetra.desktop"
check "the desktop entry validates" desktop-file-validate "$desktop"
check "it opens a file" grep -qx 'Exec=picmetra %f' "$desktop"
check "it lists the project type and pictures" \
    grep -qE '^MimeType=(.*;)?application/x-picmetra-project;(.*;)?application/pdf;(.*;)?image/png;' "$desktop"
icon=$(sed -n 's/^Icon=//p' "$desktop")
check "its icon is in the hicolor theme as SVG" test -f "$usr/share/icons/hicolor/scalable/apps/$icon.svg"
pngsize() { python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); assert d[:8]==b"\x89PNG\r\n\x1a\n"; print("%dx%d" % struct.unpack(">II", d[16:24]))' "$1"; }
for s in 16 22 24 32 48 64 128 256; do
    for f in "apps/$icon" mimetypes/application-x-picmetra-project; do
        check "$f.png at ${s}x${s}" test "$(pngsize "$usr/share/icons/hicolor/${s}x${s}/$f.png")" = "${s}x${s}"
    done
done

# The MIME database and the default application, as the desktop builds them after installing.
share="$work/share"
mkdir -p "$share" && cp -r "$usr/share/mime" "$usr/share/applications" "$share/"
update-mime-database "$share/mime" > /dev/null 2>&1
update-desktop-database "$share/applications"
check "*.ver is a Picmetra project" grep -q ':application/x-picmetra-project:\*\.ver$' "$share/mime/globs2"
check "the project type has its icon" \
    test -f "$usr/share/icons/hicolor/scalable/mimetypes/$(sed -n 's|^application/x-picmetra-project:||p' "$share/mime/icons").svg"
# GTK takes the theme's own icon for a standard generic name before hicolor's project icon.
check "no theme's generic icon hides the project's" \
    grep -qx 'application/x-picmetra-project:application-x-picmetra-project' "$share/mime/generic-icons"
check "picmetra opens projects by default" test "$(env -u XDG_CURRENT_DESKTOP XDG_DATA_DIRS="$share" \
    XDG_DATA_HOME="$work/home" XDG_CONFIG_HOME="$work/home" XDG_CONFIG_DIRS="$work/home" \
    xdg-mime query default application/x-picmetra-project)" = picmetra.desktop

# The installed picmetra-cli, and a thumbnail through the thumbnailer entry's own command.
export QT_QPA_PLATFORM=offscreen
check "picmetra-cli --help runs from the package" grep -q 'thumbnail PROJECT OUT.png' \
    <<< "$("$usr/bin/picmetra-cli" --help)"
python3 - "$work/pic.png" <<'PY'
import struct, sys, zlib
w, h = 300, 150
rows = b"".join(b"\0" + bytes([40, 120, 200]) * w for _ in range(h))
def chunk(t, d): return struct.pack(">I", len(d)) + t + d + struct.pack(">I", zlib.crc32(t + d))
open(sys.argv[1], "wb").write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", w, h, 8, 2, 0, 0, 0))
                              + chunk(b"IDAT", zlib.compress(rows)) + chunk(b"IEND", b""))
PY
"$usr/bin/picmetra-cli" new "$work/pic.png" -o "$work/my plan.ver"
thumbnailer="$usr/share/thumbnailers/picmetra.thumbnailer"
check "the thumbnailer serves the project type" grep -qx 'MimeType=application/x-picmetra-project;' "$thumbnailer"
exec_line=$(sed -n 's/^Exec=//p' "$thumbnailer")
read -r -a argv <<< "$exec_line"
argv[0]="$usr/bin/${argv[0]}"
for i in "${!argv[@]}"; do
    case ${argv[$i]} in %i) argv[$i]="$work/my plan.ver" ;; %o) argv[$i]="$work/thumb" ;; %s) argv[$i]=128 ;; esac
done
check "the thumbnailer's command runs" "${argv[@]}"
check "it makes a 128 x 64 PNG" test "$(pngsize "$work/thumb")" = 128x64

echo "$failures failed"
[ "$failures" -eq 0 ]
