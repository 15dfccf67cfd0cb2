#!/usr/bin/env bash
# The real window: a note of 50,000 "[" and 50,000 "]" opens, and text typed
# at its end arrives in the editor; a note whose picture links escape its
# folder through percent escapes shows its own picture and none of theirs;
# nor do pictures that are links leading out of its reach, to a device or to
# the environment, and a FIFO named like a picture blocks nothing.
set -u
source "$(dirname "$0")/lib/window.sh"
window_setup hostile-notes "$root/e2e/smoke/hostile-notes.js"
node -e 'process.stdout.write("[".repeat(50000) + "]".repeat(50000))' > "$work/notes/brackets.md"
mkdir -p "$work/notes/deep/er"
convert -size 40x30 xc:'#2a7ae2' "$work/notes/deep/er/own.png"
convert -size 40x30 xc:'#e22a2a' "$work/secret.png"
ln -s ../../../secret.png "$work/notes/deep/er/logo.png"
ln -s "$work/secret.png" "$work/notes/deep/er/diagram.png"
ln -s /dev/zero "$work/notes/deep/er/zero.png"
ln -s /proc/self/environ "$work/notes/deep/er/env.png"
mkfifo "$work/notes/deep/er/pic.png"
cat > "$work/notes/deep/er/escape.md" <<'MD'
Pictures

![own](own.png)

![encoded](%2E%2E/%2E%2E/%2E%2E/secret.png)

![mixed](../%2e%2e/%2E%2E/secret.png)

![slashes](..%2F..%2F..%2Fsecret.png)

![logo](logo.png) ![diagram](diagram.png) ![zero](zero.png) ![env](env.png) ![fifo](pic.png)
MD

cat > "$work/inner.sh" <<INNER
start_app "$work/notes/brackets.md"
wait_for "$out/app.log" "SMOKE ready" 300
find_main
xdotool mousemove --window "\$main" \$(grep -m1 "SMOKE editor-at" "$out/app.log" | awk '{print \$(NF-1), \$NF}') click 1
sleep 0.5
xdotool key ctrl+End
xdotool type --delay 50 "zq"
wait_for "$out/app.log" "tail=[]]]]zq]" 300
shot window
stop_app
cp "$out/app.log" "$out/brackets.log"
start_app "$work/notes/deep/er/escape.md"
wait_for "$out/app.log" "pictures=own missing=" 300
sleep 1
shot pictures
stop_app
cat "$out/brackets.log" >> "$out/app.log"
INNER

window_run 300
window_check "the note of brackets opens in the editor" "SMOKE ready"
window_check "text typed at its end arrives" "tail=[]]]]zq] focused=true"
window_check "a picture beside the note shows; escaped names, links leading out, devices and FIFOs do not" \
  "pictures=own missing=![encoded](%2E%2E/%2E%2E/%2E%2E/secret.png),![mixed](../%2e%2e/%2E%2E/secret.png),![slashes](..%2F..%2F..%2Fsecret.png)"
window_result
