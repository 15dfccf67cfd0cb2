#!/usr/bin/env bash
# The Debian package and the release path, end to end:
# - scripts/release.sh makes version N and N+1 with a throw-away key (and N+1
#   once more with another key); the package holds what a system install
#   needs and lintian finds no error in it;
# - the package unpacked into a temporary root starts under Xvfb, opens a
#   note, and leaves the user's desktop entries alone while the system one
#   (here: the unpacked one) starts it;
# - the window of version N (the smoke build in build/) is offered N+1 from a
#   manifest served on loopback, downloads it, and hands the verified package
#   to the desktop's installer (a recorder, registered as the handler of
#   Debian packages); N+1 signed with another key, N signed as N offered as
#   N+1, and an older version are refused.
# The release build tree is build-release (ccache makes a rebuild cheap); N+1
# is the same build packed under the next version.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup package "$root/e2e/window/update.js"

check() { # check DESCRIPTION COMMAND...: passes when the command succeeds
  local what=$1
  shift
  if "$@" >/dev/null 2>&1; then window_pass "$what"; else window_fail "$what"; fi
}

version=$(sed -n 's/^project(zudoze VERSION \([0-9.]*\).*/\1/p' "$root/CMakeLists.txt")
next=${version%.*}.$((${version##*.} + 1))
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
base="http://127.0.0.1:$port"
srv="$work/srv"
mkdir -p "$srv"
minisign -G -W -p "$work/release.pub" -s "$work/release.key" >/dev/null
minisign -G -W -p "$work/other.pub" -s "$work/other.key" >/dev/null

release() { bash "$root/scripts/release.sh" --no-page "$@" >>"$out/release.log" 2>&1; }
release --key "$work/release.key" --url-base "$base/n" --out "$srv/n" --notes "Release $version" &&
  release --key "$work/release.key" --url-base "$base/next" --out "$srv/next" --notes "Faster start" \
    --package-version "$next" &&
  {
    # The same N+1 package, signed as the release command signs it but with another key.
    mkdir -p "$srv/other" && cp "$srv"/next/zudoze_*.deb "$srv/other/" &&
      minisign -S -s "$work/other.key" -m "$srv"/other/zudoze_*.deb \
        -t "$(sed -n 's/^trusted comment: //p' "$srv"/next/zudoze_*.deb.minisig)" >/dev/null
  }
released=$?
check "the release command makes N and N+1" test $released -eq 0
if [ $released -ne 0 ]; then
  tail -30 "$out/release.log"
  window_result
  exit 0
fi

deb=$(ls "$srv"/n/zudoze_"$version"_*.deb)
name=$(basename "$deb")
dpkg-deb --contents "$deb" >"$out/contents.txt"
id=com.diridedovu.zudoze
for f in usr/bin/zudoze "usr/share/applications/$id.desktop" "usr/share/icons/hicolor/32x32/apps/$id.png" \
  "usr/share/icons/hicolor/128x128/apps/$id.png" "usr/share/icons/hicolor/256x256/apps/$id.png" \
  "usr/share/icons/hicolor/scalable/apps/$id.svg" "usr/share/metainfo/$id.metainfo.xml" \
  usr/share/doc/zudoze/copyright; do
  check "the package holds /$f" grep -qE " \./$f\$" "$out/contents.txt"
done
check "the package's version is the project's ($version)" test "$(dpkg-deb -f "$deb" Version)" = "$version"
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends" >"$out/depends.txt"
check "Depends comes from the linked libraries (WebKitGTK, GTK 4)" \
  bash -c '[[ "$1" == *libwebkitgtk-6.0-4* && "$1" == *libgtk-4-1* ]]' _ "$depends"
lintian --fail-on error "$deb" >"$out/lintian.txt" 2>&1
check "lintian finds no error" bash -c '[ $1 -eq 0 ] && ! grep -q "^E:" "$2"' _ $? "$out/lintian.txt"

# The manifest and the signature, as the updater reads them.
manifest="$srv/n/latest.json"
entry() { node -e 'const m = require(process.argv[1]); const p = m.platforms["linux-x86_64-deb"] || {};
  console.log(process.argv[2] === "version" ? m.version : p[process.argv[2]])' "$manifest" "$1"; }
check "the manifest offers the version" test "$(entry version)" = "$version"
check "the manifest's url is where the package goes" test "$(entry url)" = "$base/n/$name"
check "the manifest's size is the package's" test "$(entry size)" = "$(stat -c %s "$deb")"
check "the manifest's signature is the signature file" \
  bash -c 'cmp -s <(printf %s "$1" | base64 -d) "$2"' _ "$(entry signature)" "$deb.minisig"
minisign -V -p "$work/release.pub" -m "$deb" >"$out/verify.txt" 2>&1
check "the signature's trusted comment names the file and the version" \
  grep -qP "^Trusted comment: timestamp:\d+\tfile:$name\tversion:$version\$" "$out/verify.txt"

dpkg-deb -x "$deb" "$work/root"
check "the AppStream metadata is valid" appstreamcli validate --no-net "$work/root/usr/share/metainfo/$id.metainfo.xml"
check "the desktop entry is valid" desktop-file-validate "$work/root/usr/share/applications/$id.desktop"
check "the desktop entry opens zudoze:// links and Markdown" \
  grep -q "^MimeType=.*text/markdown;.*x-scheme-handler/zudoze;" "$work/root/usr/share/applications/$id.desktop"

# The desktop's installer, as the updater reaches it: the handler of Debian packages.
cat >"$work/installer.sh" <<EOF
#!/bin/sh
for f; do echo "\$f" >>"$work/handed.txt"; cp "\$f" "$work/handed.deb"; done
EOF
chmod +x "$work/installer.sh"
mkdir -p "$XDG_CONFIG_HOME" "$work/installer-apps/applications"
cat >"$work/installer-apps/applications/test-installer.desktop" <<EOF
[Desktop Entry]
Type=Application
Name=Test installer
Exec=$work/installer.sh %f
MimeType=application/vnd.debian.binary-package;
EOF
printf '[Default Applications]\napplication/vnd.debian.binary-package=test-installer.desktop\n' \
  >"$XDG_CONFIG_HOME/mimeapps.list"

# The manifests the update server gives in turn.
offer() { # offer FILE VERSION FOLDER: a manifest offering FOLDER's package and signature as VERSION
  local pkg
  pkg=$(ls "$srv/$3"/zudoze_*.deb)
  VERSION=$2 URL="$base/$3/$(basename "$pkg")" SIZE=$(stat -c %s "$pkg") SIG=$(base64 -w0 <"$pkg.minisig") node -e '
    const e = process.env;
    console.log(JSON.stringify({ version: e.VERSION, notes: "Faster start", pub_date: "2026-12-01T00:00:00Z",
      platforms: { "linux-x86_64-deb": { url: e.URL, size: Number(e.SIZE), signature: e.SIG } } }));' >"$srv/$1"
}
offer good.json "$next" next
offer other-key.json "$next" other
offer downgrade.json "$next" n
offer older.json "$version" n
cp "$srv/good.json" "$srv/latest.json"
python3 -m http.server --bind 127.0.0.1 --directory "$srv" "$port" >"$out/server.log" 2>&1 &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT

printf '# Hello from the package\n\nA note opened by the installed program.\n' >"$work/notes/hello.md"

cat >"$work/inner.sh" <<INNER
# The unpacked package: started by its path with the unpacked data folder as a
# system one, so its desktop entry is the system's.
PATH="$work/root/usr/bin:\$PATH" XDG_DATA_DIRS="$work/root/usr/share:/usr/share" \
  "$work/root/usr/bin/zudoze" "$work/notes/hello.md" >"$out/installed.log" 2>&1 &
installed=\$!
for i in \$(seq 1 600); do
  w=\$(xdotool search --onlyvisible --name "hello.md - Zudoze\\\$" 2>/dev/null | head -1)
  [ -n "\$w" ] && break
  sleep 0.2
done
[ -n "\$w" ] && echo "installed window=[\$(xdotool getwindowname "\$w")]" >>"$out/package.log"
sleep 1; shot installed
kill \$installed; wait \$installed 2>/dev/null
[ -e "$XDG_DATA_HOME/applications/$id.desktop" ] && echo "installed wrote a user entry" >>"$out/package.log"
# The same program where no system entry starts it registers itself for the user.
"$work/root/usr/bin/zudoze" >"$out/unregistered.log" 2>&1 &
installed=\$!
for i in \$(seq 1 600); do [ -e "$XDG_DATA_HOME/applications/$id.desktop" ] && break; sleep 0.2; done
[ -e "$XDG_DATA_HOME/applications/$id.desktop" ] && echo "unregistered wrote a user entry" >>"$out/package.log"
kill \$installed; wait \$installed 2>/dev/null
rm -f "$XDG_DATA_HOME/applications/$id.desktop"

export XDG_DATA_DIRS="$work/installer-apps:/usr/local/share:/usr/share"
export ZUDOZE_UPDATER_ENDPOINT="$base/latest.json" ZUDOZE_UPDATER_PUBKEY="\$(base64 -w0 <"$work/release.pub")"
# wait_next PATTERN: waits for PATTERN (grep -E) in a line after those there at the last mark.
mark() { seen=\$(wc -l <"$out/app.log"); }
wait_next() { for i in \$(seq 1 300); do tail -n +\$((seen + 1)) "$out/app.log" | grep -qE -- "\$1" && return 0; sleep 0.2; done; return 1; }
# try MANIFEST: About, check, and (when offered) update; the dialog's last words land in the log.
try() {
  cp "$srv/\$1" "$srv/latest.json"
  mark; click about; wait_next "button=\\[Check for updates\\]"
  # The check ends with an offer or a message; the update with "Installed." or a refusal.
  mark; click primary; wait_next "msg=\\[[^]]" || return
  if tail -n +\$((seen + 1)) "$out/app.log" | grep -qF "button=[Update to"; then
    mark; click primary; wait_next "msg=\\[(Installed|The update)"
  fi
  sleep 0.5
  echo "after \$1: \$(grep "SMOKE update" "$out/app.log" | tail -1)" >>"$out/package.log"
  xdotool key Escape; wait_next "update about=false"
}
start_app
wait_for "$out/app.log" "SMOKE ready" 300
find_main
try good.json
for i in \$(seq 1 100); do [ -s "$work/handed.deb" ] && break; sleep 0.2; done
shot updated
try other-key.json
try downgrade.json
try older.json
stop_app
INNER
window_run 400

log="$out/package.log"
window_check() { if grep -qF -- "$2" "$log" 2>/dev/null; then window_pass "$1"; else window_fail "$1" "wanted: $2"; fi; }
window_check "the unpacked package starts and opens the note" "installed window=[hello.md - Zudoze]"
if grep -q "^installed window=" "$log" && ! grep -q "^installed wrote a user entry" "$log"; then
  window_pass "the system's desktop entry is not doubled in the user's folder"
else window_fail "the system's desktop entry is not doubled in the user's folder"; fi
window_check "without a system entry, the program registers itself in the user's folder" "unregistered wrote a user entry"
window_check "version N installs N+1" "after good.json: SMOKE update about=true button=[Restart to finish] msg=[Installed.]"
check "the verified N+1 package is handed to the desktop's installer" cmp "$work/handed.deb" "$srv/next/zudoze_${next}_amd64.deb"
check "the installer is handed the package once" test "$(wc -l <"$work/handed.txt" 2>/dev/null)" = 1
window_check "N+1 signed with another key is refused" "after other-key.json: SMOKE update about=true button=[Check for updates] msg=[The update was refused"
window_check "N signed as N and offered as N+1 is refused" "msg=[The update was refused: the signed package is version $version, not newer than this one]"
window_check "an older version is not offered" "after older.json: SMOKE update about=true button=[Check for updates] msg=[You're on the latest version.]"
if [ $failed -gt 0 ]; then
  echo "--- package log"; cat "$log" 2>/dev/null
  echo "--- lintian"; cat "$out/lintian.txt" 2>/dev/null
  echo "--- installed program"; tail -20 "$out/installed.log" 2>/dev/null
fi
window_result
