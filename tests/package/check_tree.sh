#!/usr/bin/env bash
# Checks an installed tree of the package: ROOT holds usr/... as `cmake
# --install` with DESTDIR or `dpkg -x` leaves it.
#
#   check_tree.sh ROOT [--require-tools] [--self-installer]
#
# --require-tools: a missing checking tool (appstreamcli, man) fails instead
#   of skipping its check.
# --self-installer: also run the packaged program's own installer for all
#   users inside ROOT (needs root) and check that it and the package leave
#   each other's files alone, and that both describe the part files alike.
set -uo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$1" && pwd)
shift
require=0
self_installer=0
for arg in "$@"; do
  case $arg in
    --require-tools) require=1 ;;
    --self-installer) self_installer=1 ;;
    *) echo "check_tree.sh: unknown option $arg" >&2; exit 2 ;;
  esac
done

failures=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }
have() {
  command -v "$1" >/dev/null && return 0
  if ((require)); then fail "$1 is not installed"; else echo "skipped: $1 is not installed"; fi
  return 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
share=$root/usr/share

# Every file in its place, nothing else, with Debian's modes.
(cd "$root" && find . ! -type d | sed 's/^\.//' | LC_ALL=C sort) >"$work/files"
if diff -u "$here/files.txt" "$work/files" >"$work/files.diff"; then
  pass "file list ($(wc -l <"$work/files") files)"
else
  fail "file list differs from tests/package/files.txt:"; cat "$work/files.diff" >&2
fi
bad_modes=$(cd "$root" && find . -mindepth 1 \( -type d ! -perm 0755 \) -o \( -type f -path './usr/bin/*' ! -perm 0755 \) \
  -o \( -type f ! -path './usr/bin/*' ! -perm 0644 \))
[ -z "$bad_modes" ] && pass "modes 0755/0644" || fail "wrong modes: $bad_modes"

# The command line tool runs and says what it is.
version=$("$root/usr/bin/zendril-cli" --version)
[ "$version" = "zendril-cli 2.2" ] && pass "zendril-cli --version" || fail "zendril-cli --version said '$version'"

# The menu entry, as the desktop's validator sees it.
entry=$share/applications/ravok-zendril.desktop
if have desktop-file-validate; then
  out=$(desktop-file-validate "$entry" 2>&1)
  [ -z "$out" ] && pass "desktop-file-validate" || fail "desktop-file-validate: $out"
fi

# The software centre's description.
if have appstreamcli; then
  out=$(appstreamcli validate --no-net "$share/metainfo/example.ravok.zendril.metainfo.xml" 2>&1) &&
    pass "appstreamcli validate" || fail "appstreamcli validate: $out"
  grep -q '<launchable type="desktop-id">ravok-zendril.desktop</launchable>' \
    "$share/metainfo/example.ravok.zendril.metainfo.xml" || fail "metainfo does not launch the menu entry"
fi

# The part-file types: a MIME database built from the package alone knows
# all nine in both cases, with their icons, and the menu entry opens them.
if have update-mime-database && have update-desktop-database && have xdg-mime; then
  mkdir -p "$work/share/mime" "$work/share/applications" "$work/samples"
  cp -r "$share/mime/packages" "$work/share/mime/"
  cp "$entry" "$work/share/applications/"
  update-mime-database "$work/share/mime" 2>/dev/null
  update-desktop-database "$work/share/applications" 2>/dev/null
  for n in "" 0 1 2 3 4 5 6 7; do
    type=application/x-ravok-zdp$n
    for name in "x.ZDP$n" "x.zdp$n"; do
      printf 'ZDP part data\001\002' >"$work/samples/$name"
      got=$(XDG_DATA_DIRS=$work/share XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$work/samples/$name")
      [ "$got" = "$type" ] || fail "$name is '$got', not $type"
    done
    got=$(XDG_DATA_DIRS=$work/share xdg-mime query default "$type")
    [ "$got" = ravok-zendril.desktop ] || fail "$type opens with '$got'"
    grep -q "^$type:ravok-zendril-part" "$work/share/mime/icons" || fail "$type has no part icon"
    grep -q "MimeType=.*$type;" "$entry" || fail "the menu entry does not open $type"
  done
  printf 'ZDP part data\001\002' >"$work/samples/x.ZDP8"
  got=$(XDG_DATA_DIRS=$work/share XDG_CURRENT_DESKTOP=GNOME xdg-mime query filetype "$work/samples/x.ZDP8")
  [[ $got != application/x-ravok* ]] || fail "x.ZDP8 is taken as $got"
  ((failures)) || pass "MIME types, icons and the default handler"
fi

# Every icon the entries name is there at every size, square.
for icon in ravok-zendril ravok-zendril-part{1..5}; do
  for size in 16 22 24 32 48 64 128 256; do
    png=$share/icons/hicolor/${size}x$size/apps/$icon.png
    head -c 24 "$png" 2>/dev/null | od -An -tu1 | tr -s ' \n' ' ' |
      grep -q "^ 137 80 78 71 13 10 26 10 .* 0 0 $((size >> 8)) $((size & 255)) 0 0 $((size >> 8)) $((size & 255)) $" ||
      fail "$png is not a ${size}x$size PNG"
  done
done
pass "icons"

# The manual pages render without a warning.
if have man; then
  for page in zendril zendril-cli; do
    file=$share/man/man1/$page.1.gz
    warnings=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$file" 2>&1 >/dev/null)
    text=$(LC_ALL=C.UTF-8 MANWIDTH=80 man -l "$file" 2>/dev/null)
    [ -z "$warnings" ] || fail "man $page: $warnings"
    grep -Eq "^ *$page +- +split +a +file" <<<"$text" || fail "man $page has no NAME line"
  done
  ((failures)) || pass "manual pages"
fi

# Completion: commands, options, and only part files for merge.
mkdir -p "$work/parts/sub" && (cd "$work/parts" && : >a.bin && : >a.bin.ZDP && : >a.bin.ZDP0 && : >a.bin.zdp12 && : >a.ZDPx)
completion=$(cd "$work/parts" && bash --norc --noprofile -c '
  source "$1"
  complete -p zendril-cli >/dev/null || exit 1
  t() { COMP_WORDS=("$@"); COMP_CWORD=$((${#COMP_WORDS[@]} - 1)); COMPREPLY=(); _zendril_cli 2>/dev/null
        printf "%s\n" "${COMPREPLY[@]}" | LC_ALL=C sort | tr "\n" " "; echo; }
  t zendril-cli me
  t zendril-cli merge ""
  t zendril-cli verify --p
  t zendril-cli split a.b
  t zendril-cli split --st
  t zendril-cli merge a.bin.ZDP -o -' _ "$share/bash-completion/completions/zendril-cli")
expected="merge 
a.bin.ZDP a.bin.ZDP0 a.bin.zdp12 sub 
--parts-dir 
a.bin a.bin.ZDP a.bin.ZDP0 a.bin.zdp12 
--stream 
- "
[ "$completion" = "$expected" ] && pass "bash completion" || fail "bash completion gave:
$completion"

# The program's own installer beside the package.
if ((self_installer)); then
  if [ "$(id -u)" -ne 0 ]; then
    echo "skipped: the self-installer check needs root"
  else
    (cd "$root/usr" && find . -type f -exec md5sum {} + | LC_ALL=C sort -k2) >"$work/before"
    home=$work/home
    mkdir -p "$home/Desktop"
    run() {
      env -u DISPLAY -u WAYLAND_DISPLAY ZENDRIL_SYSTEM_ROOT="$root" HOME="$home" \
        XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config" \
        XDG_DESKTOP_DIR="$home/Desktop" XDG_RUNTIME_DIR="$work" "$root/usr/bin/zendril" "$1" \
        >"$work/verb.out" 2>&1
    }
    # Installed from the packaged program: the package does not stand in the way.
    if run install; then
      [ -x "$root/opt/ravok/Zendril/zendril" ] && [ -L "$root/usr/local/bin/zendril" ] &&
        [ -f "$root/usr/local/share/applications/ravok-zendril/zendril.desktop" ] &&
        pass "self-installer installs beside the package" ||
        fail "self-installer reported success without its files"
    else
      fail "self-installer install: $(cat "$work/verb.out")"
    fi
    # The association it writes and the package's are the same types,
    # globs, comments and icons; the menu entries open the same types.
    cmp -s "$root/usr/local/share/mime/packages/ravok-zendril.xml" "$share/mime/packages/ravok-zendril.xml" &&
      pass "the package's MIME types are the association's" ||
      fail "the package's MIME types differ from the association's"
    merge=$root/usr/local/share/applications/ravok-zendril-merge.desktop
    for key in MimeType Icon Comment Actions; do
      [ "$(grep "^$key=" "$merge")" = "$(grep "^$key=" "$entry")" ] ||
        fail "$key of the menu entry differs from the merge entry's"
    done
    [ "$(sed -n '/^\[Desktop Action merge\]/,$p' "$merge" | grep '^Name=')" = \
      "$(sed -n '/^\[Desktop Action merge\]/,$p' "$entry" | grep '^Name=')" ] ||
      fail "the merge action's name differs"
    if run uninstall; then
      [ ! -e "$root/opt/ravok/Zendril/zendril" ] && [ ! -L "$root/usr/local/bin/zendril" ] &&
        pass "self-installer uninstalls beside the package" ||
        fail "self-installer uninstall left its program"
    else
      fail "self-installer uninstall: $(cat "$work/verb.out")"
    fi
    # Its install and uninstall left every packaged file as it was.
    (cd "$root/usr" && find . -path ./local -prune -o -type f -exec md5sum {} + | LC_ALL=C sort -k2) >"$work/after"
    diff -u "$work/before" "$work/after" >&2 && pass "packaged files untouched" ||
      fail "the self-installer changed packaged files"
  fi
fi

if ((failures)); then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all checks passed"
