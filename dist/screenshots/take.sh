#!/usr/bin/env bash
# Takes hauptfenster.png, the screenshot the AppStream data names: the window after a backup that started by itself,
# on a virtual X server with a window manager. The sample user's folders (/home/anna, /media/anna, /mnt/nas) live
# in a private mount namespace, so the picture shows a user's paths and the machine's own folders stay untouched.
# Needs root (for the namespace), Xvfb, openbox, xdotool and ImageMagick's import; the program built in build/.
# Usage: dist/screenshots/take.sh [BUILD_DIR]
set -euo pipefail
HERE=$(cd "$(dirname "$0")" && pwd)
BUILD=$(cd "${1:-$HERE/../../build}" && pwd)

if [ "${SICHERUNG_SCREENSHOT_INSIDE:-}" != 1 ]; then
    exec env SICHERUNG_SCREENSHOT_INSIDE=1 unshare --mount --propagation private "$0" "$BUILD"
fi
for dir in /home /media /mnt; do
    mount -t tmpfs tmpfs "$dir"
done

PROG=/home/anna/Programme/Sicherung
mkdir -p "$PROG" /home/anna/Dokumente/Briefe "/home/anna/Dokumente/Steuer 2026" /home/anna/Bilder/Urlaub \
    /media/anna/Sicherung /mnt/nas/Sicherung
cp "$BUILD"/bin/sicherung "$BUILD"/bin/robocopy "$BUILD"/bin/Cmd.exe "$BUILD"/bin/WinRar.exe "$PROG"/
printf 'Sehr geehrte Damen und Herren,\n' >/home/anna/Dokumente/Briefe/Anschreiben.txt
printf 'Belege\n' >"/home/anna/Dokumente/Steuer 2026/Belege.txt"
head -c 200000 /dev/urandom >/home/anna/Bilder/Urlaub/Strand.jpg
# Beside the defaults: two sources, both targets, "Kopie + ZIP", archives kept 30 days, and the start by itself.
cat >"$PROG/sicherung.ini" <<INI
[Zip]
Top=40
Left=40
ChkReg=1
ZipDir1=/home/anna/Dokumente/
ZipDir2=/home/anna/Bilder/
Action=2
DelOlderZip=30
TargetDir=/media/anna/Sicherung/
TargetDir2=/mnt/nas/Sicherung
AutoRun=1
INI

display=:$((90 + RANDOM % 100))
Xvfb "$display" -screen 0 1024x768x24 -nolisten tcp &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null' EXIT
export DISPLAY=$display HOME=/home/anna LC_ALL=C.UTF-8
sleep 1
openbox &
sleep 1
"$PROG/sicherung" &
program=$!
xdotool search --sync --onlyvisible --name '^Sicherung 2' >/dev/null
# The run starts 5 seconds after launch and ends with Copylog.txt.
for _ in $(seq 120); do
    [ -f "$PROG/Copylog.txt" ] && break
    sleep 1
done
sleep 2
# Found anew: the window may have been made again during the run.
window=$(xdotool search --onlyvisible --name '^Sicherung 2' | head -n 1)
timeout 60 import -window "$window" -frame "$HERE/hauptfenster.png"
kill "$program"
echo "$HERE/hauptfenster.png"
