#!/usr/bin/env bash
# The set-up on a stock Debian 12, whose own Node.js is 18: Debian's nodejs,
# libnode and npm packages (with npm's dependencies) are unpacked into a
# temporary root, put first on PATH, and scripts/setup.sh and the page build
# run in a copy of this tree. A private mount namespace shows the unpacked
# /usr/share/nodejs where Debian's Node.js looks for its own parts; nothing
# outside the temporary folder changes.
set -u
cd "$(dirname "$0")/.."
root=$(pwd)
passed=0
failed=0
pass() { passed=$((passed + 1)); echo "ok   $1"; }
fail() { failed=$((failed + 1)); echo "FAIL $1"; }
result() { echo "RESULT setup-node18: $passed passed, $failed failed"; exit 0; }
out="$root/build/setup-node18"
rm -rf "$out"
mkdir -p "$out"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Debian's own build of Node.js 18 (not one from another source the machine may carry).
debian_node=$(apt-cache madison nodejs | awk -F'|' '$2 ~ /dfsg/ && $3 ~ /debian/ {gsub(/ /, "", $2); print $2; exit}')
if [ -z "$debian_node" ] || ! command -v bwrap >/dev/null; then
  echo "Debian's nodejs package or bwrap is not available here"
  fail "Debian's Node.js 18 can be unpacked"
  result
fi
mkdir -p "$work/debs" "$work/deb18"
deps=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks --no-replaces \
  --no-enhances npm 2>/dev/null | grep -E '^(node-|libjs-)' | sort -u)
# shellcheck disable=SC2086
(cd "$work/debs" && apt-get download -q "nodejs=$debian_node" "libnode108=$debian_node" npm $deps) >"$out/download.log" 2>&1
for d in "$work"/debs/*.deb; do dpkg-deb -x "$d" "$work/deb18"; done
if [ -x "$work/deb18/usr/bin/node" ]; then pass "Debian's Node.js $debian_node is unpacked"; else
  fail "Debian's Node.js $debian_node is unpacked"
  result
fi

# The tree as it is now (committed or not), without what builds leave.
mkdir -p "$work/src"
git ls-files -co --exclude-standard -z | tar --null -T - -cf - | tar -xf - -C "$work/src"

# Inside: /usr/share/nodejs is the unpacked one (on a tmpfs /usr/share that
# carries every other entry of the real one), Debian's node and npm come first
# on PATH, and the user's npm cache is shared so packages are not fetched twice.
args=(--dev-bind / / --tmpfs /usr/share)
for e in /usr/share/*; do
  if [ -L "$e" ]; then args+=(--symlink "$(readlink "$e")" "$e"); else args+=(--dev-bind "$e" "$e"); fi
done
args+=(--ro-bind "$work/deb18/usr/share/nodejs" /usr/share/nodejs)
mkdir -p "$work/bin"
cat >"$work/bin/node" <<EOF
#!/bin/sh
LD_LIBRARY_PATH="$work/deb18/usr/lib/$(dpkg-architecture -qDEB_HOST_MULTIARCH 2>/dev/null || echo x86_64-linux-gnu)" exec "$work/deb18/usr/bin/node" "\$@"
EOF
cat >"$work/bin/npm" <<'EOF'
#!/bin/sh
exec node /usr/share/nodejs/npm/bin/npm-cli.js "$@"
EOF
cat >"$work/bin/npx" <<'EOF'
#!/bin/sh
exec node /usr/share/nodejs/npm/bin/npx-cli.js "$@"
EOF
chmod +x "$work/bin"/*
cat >"$work/inner.sh" <<'EOF'
set -u
echo "node on PATH: $(node --version), npm $(npm --version)"
bash scripts/setup.sh || exit 1
source scripts/lib/node.sh
echo "node after set-up: $(node --version)"
npm run build --silent || exit 1
EOF
(cd "$work/src" && env PATH="$work/bin:/usr/sbin:/usr/bin:/sbin:/bin" bwrap "${args[@]}" bash "$work/inner.sh") \
  >"$out/setup.log" 2>&1
rc=$?
if grep -q "^node on PATH: v18\." "$out/setup.log"; then pass "the set-up starts with Debian's Node.js 18 first on PATH"; else
  fail "the set-up starts with Debian's Node.js 18 first on PATH"
fi
if [ $rc -eq 0 ] && grep -qE "^node after set-up: v(2[0-9]|[3-9][0-9])\." "$out/setup.log"; then
  pass "the set-up gets a Node.js of 20 or newer into the project"
else fail "the set-up gets a Node.js of 20 or newer into the project"; fi
if [ $rc -eq 0 ] && [ -f "$work/src/dist/index.html" ]; then pass "the page builds with it"; else
  fail "the page builds with it"
fi
if [ $failed -gt 0 ]; then tail -30 "$out/setup.log"; fi
result
