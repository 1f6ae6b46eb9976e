#!/usr/bin/env bash
# Installs the build into a scratch DESTDIR as a package would, then checks what a desktop
# needs: the program, the launcher entry and the software-centre description (each passing the
# desktop's own validators) and the icon at every size the theme folders promise.
#   install-check.sh BUILD_DIR
set -eu
build=$1
app_id=app.tideloom.desktop
dest=$(mktemp -d /tmp/tideloom-install.XXXXXX)
trap 'rm -rf "$dest"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DESTDIR="$dest" cmake --install "$build" --prefix /usr >/dev/null
root="$dest/usr"
share="$root/share"

[[ -x "$root/bin/tideloom" ]] || fail "no executable at /usr/bin/tideloom"
"$root/bin/tideloom" --version | grep -qx 'Tideloom 0\.0\.1' || fail "the installed program does not answer --version"

entry="$share/applications/$app_id.desktop"
if [[ -f "$entry" ]]; then
  desktop-file-validate "$entry" || fail "desktop-file-validate refused $entry"
  grep -qx "Icon=$app_id" "$entry" || fail "the launcher entry does not name the icon $app_id"
  grep -qx "Exec=tideloom" "$entry" || fail "the launcher entry does not start tideloom"
else
  fail "no launcher entry $entry"
fi

metainfo="$share/metainfo/$app_id.metainfo.xml"
if [[ -f "$metainfo" ]]; then
  appstreamcli validate --no-net "$metainfo" || fail "appstreamcli refused $metainfo"
  for element in '<description>' '<screenshot ' '<release ' '<content_rating ' \
      "<launchable type=\"desktop-id\">$app_id.desktop</launchable>"; do
    grep -q "$element" "$metainfo" || fail "the metainfo has no $element"
  done
else
  fail "no metainfo $metainfo"
fi

icons="$share/icons/hicolor"
grep -q '<svg' "$icons/scalable/apps/$app_id.svg" 2>/dev/null || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
  png="$icons/${size}x${size}/apps/$app_id.png"
  if [[ ! -f "$png" ]]; then
    fail "no ${size} px icon"
    continue
  fi
  # A PNG's width and height are the big-endian words at bytes 16 and 20.
  read -r width height < <(od -An -tu1 -j16 -N8 "$png" |
    awk '{ print $1*16777216 + $2*65536 + $3*256 + $4, $5*16777216 + $6*65536 + $7*256 + $8 }')
  [[ "$width" == "$size" && "$height" == "$size" ]] || fail "the ${size} px icon is ${width}x${height}"
done

# Nothing but what a user's system needs: no test programs, no build tools.
unexpected=$(cd "$dest" && find . -type f | grep -v -E "^\./usr/(bin/tideloom|share/(applications|metainfo|icons)/)" || true)
[[ -z "$unexpected" ]] || fail "unexpected files installed: $unexpected"

if [[ $failures -gt 0 ]]; then
  echo "$failures failed"
  exit 1
fi
echo "installed tree checked: program, launcher entry, metainfo, 9 icons"
