#!/usr/bin/env bash
# A demonstration backup without a window: a small sample source tree and a settings file under build/demo,
# one run with "Kopie + ZIP" and target 2, then the run log and the resulting target trees.
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
BIN="$ROOT/build/bin/sicherung"
DEMO="$ROOT/build/demo"

rm -rf "$DEMO"
# The targets stand for mounted backup disks: a missing one is made, but the run then warns.
mkdir -p "$DEMO/Quelle/Dokumente/Briefe" "$DEMO/Quelle/Dokumente/Rechnungen 2026" "$DEMO/Quelle/Bilder/Urlaub" \
    "$DEMO/Ziel1" "$DEMO/Ziel2"
printf 'Sehr geehrte Damen und Herren,\nanbei die Unterlagen.\n' >"$DEMO/Quelle/Dokumente/Briefe/Anschreiben.txt"
printf 'Rechnung Nr. 1\nBetrag: 12,50 EUR\n' >"$DEMO/Quelle/Dokumente/Rechnungen 2026/Rechnung 1.txt"
printf 'Einkaufsliste: Äpfel, Öl, Süßigkeiten\n' >"$DEMO/Quelle/Dokumente/Notizen über Bücher.txt"
head -c 65536 /dev/urandom >"$DEMO/Quelle/Bilder/Urlaub/Strand.jpg"
head -c 32768 /dev/urandom >"$DEMO/Quelle/Bilder/Titelbild.png"

cat >"$DEMO/demo.ini" <<INI
[Zip]
ZipDir1=$DEMO/Quelle/Dokumente/
ZipDir2=$DEMO/Quelle/Bilder/
ZipName=Backup
Action=2
Insert=1
DelOlderZip=30
SubDirs=1
NotOlder=0
NotExistDel=1
ZipJeSubDir=1
TargetDir=$DEMO/Ziel1/
TargetDir2=$DEMO/Ziel2
ChkReg=1
INI

echo "== Sicherung ohne Fenster: $BIN --settings build/demo/demo.ini --run"
status=0
"$BIN" --settings "$DEMO/demo.ini" --run || status=$?
echo "== Rückgabewert: $status"
for target in Ziel1 Ziel2; do
    echo "== Inhalt von build/demo/$target"
    (cd "$DEMO/$target" && find . -mindepth 1 | LC_ALL=C sort)
done
cat <<TEXT
== Weiter:
   Fenster öffnen (mit Bildschirm):       ./scripts/start.sh
   eigenes Profil ohne Fenster sichern:   build/bin/sicherung --settings /pfad/zu/profil.ini --run
   eigenes Profil im Fenster bearbeiten:  build/bin/sicherung --settings /pfad/zu/profil.ini
TEXT
exit "$status"
