#!/usr/bin/env bash
# Makes a release ready to upload: builds the page and the program (Release,
# no test parts), packs the Debian package, signs it with the update key and
# writes the update manifest beside it.
#
#   scripts/release.sh --key SECRET_KEY --url-base URL [--notes TEXT] [--out DIR]
#
# --key        the minisign secret key (see the README's release section); a key
#              with a password reads it from $ZUDOZE_RELEASE_PASSWORD, or asks
# --url-base   where the package will be downloaded from (the manifest's url is
#              this followed by the package's file name)
# --notes      the release notes the About dialog shows (default: none)
# --out        the folder for the package, its signature and latest.json
#              (default: release/<version>)
# --build-dir  the release build tree (default: build-release)
# --no-page    use the page already built in dist/
# --package-version V  packs the program under version V instead of the
#              project's. For tests that need two versions from one build only:
#              the program inside still reports the project's version.
set -euo pipefail
cd "$(dirname "$0")/.."

key="" url_base="" notes="" out="" build_dir=build-release page=1 version=""
while [ $# -gt 0 ]; do
  case "$1" in
    --key) key=$2; shift 2 ;;
    --url-base) url_base=$2; shift 2 ;;
    --notes) notes=$2; shift 2 ;;
    --out) out=$2; shift 2 ;;
    --build-dir) build_dir=$2; shift 2 ;;
    --no-page) page=0; shift ;;
    --package-version) version=$2; shift 2 ;;
    *) echo "release.sh: unknown option $1" >&2; exit 2 ;;
  esac
done
if [ -z "$key" ] || [ -z "$url_base" ]; then
  echo "usage: scripts/release.sh --key SECRET_KEY --url-base URL [--notes TEXT] [--out DIR]" >&2
  exit 2
fi
[ -f "$key" ] || { echo "release.sh: no secret key at $key" >&2; exit 2; }
key=$(cd "$(dirname "$key")" && pwd)/$(basename "$key")
for tool in minisign dpkg-deb dpkg-shlibdeps cmake ninja cpack; do
  command -v "$tool" >/dev/null || { echo "release.sh: $tool is missing (bash scripts/setup.sh installs it)" >&2; exit 1; }
done
source scripts/lib/node.sh

if [ "$page" = 1 ]; then npm run build --silent; fi
[ -f dist/index.html ] || { echo "release.sh: the page is not built (dist/index.html)" >&2; exit 1; }
cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZUDOZE_BUILD_TESTS=OFF -DZUDOZE_SMOKE_HOOKS=OFF \
  -DZUDOZE_DEV_BUILD=OFF >/dev/null
ninja -C "$build_dir" -j "${ZUDOZE_JOBS:-$(nproc)}"

project_version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build_dir/CMakeCache.txt")
version=${version:-$project_version}
[ -n "$version" ] || { echo "release.sh: no project version in $build_dir" >&2; exit 1; }
out=${out:-release/$version}
mkdir -p "$out"
out=$(cd "$out" && pwd)

# CPack names the file <name>_<version>_<debian arch>.deb.
rm -f "$build_dir"/zudoze_*.deb
(cd "$build_dir" && cpack -G DEB -D CPACK_PACKAGE_VERSION="$version" >/dev/null)
deb=$(ls "$build_dir"/zudoze_"$version"_*.deb)
name=$(basename "$deb")
cp "$deb" "$out/$name"

# The updater believes only the signed (trusted) comment: the version and the
# file name it names must be the ones the manifest offers.
comment=$(printf 'timestamp:%s\tfile:%s\tversion:%s' "$(date +%s)" "$name" "$version")
rm -f "$out/$name.minisig"
if [ -n "${ZUDOZE_RELEASE_PASSWORD:-}" ]; then
  printf '%s\n' "$ZUDOZE_RELEASE_PASSWORD" |
    minisign -S -s "$key" -m "$out/$name" -x "$out/$name.minisig" -t "$comment" >/dev/null
else
  minisign -S -s "$key" -m "$out/$name" -x "$out/$name.minisig" -t "$comment"
fi

case "$(dpkg-deb -f "$out/$name" Architecture)" in
  amd64) arch=x86_64 ;;
  arm64) arch=aarch64 ;;
  *) arch=$(uname -m) ;;
esac
VERSION="$version" NOTES="$notes" URL="${url_base%/}/$name" SIZE=$(stat -c %s "$out/$name") \
  SIGNATURE=$(base64 -w0 < "$out/$name.minisig") PLATFORM="linux-$arch-deb" \
  node -e '
    const e = process.env;
    const manifest = {
      version: e.VERSION,
      notes: e.NOTES,
      pub_date: new Date().toISOString().replace(/\.\d+Z$/, "Z"),
      platforms: { [e.PLATFORM]: { url: e.URL, size: Number(e.SIZE), signature: e.SIGNATURE } },
    };
    process.stdout.write(JSON.stringify(manifest, null, 2) + "\n");
  ' > "$out/latest.json.tmp"
mv "$out/latest.json.tmp" "$out/latest.json"

echo "release $version in $out:"
echo "  $name ($(stat -c %s "$out/$name") bytes), $name.minisig, latest.json"
echo "upload $name to ${url_base%/}/ and latest.json to the update address (updater.endpoint)"
