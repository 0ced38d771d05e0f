#!/usr/bin/env bash
# check_packages.sh WORK: builds both packages with scripts/package.sh (release build kept in WORK/build) and
# checks them as a user meets them: the .deb unpacked into a scratch root (never installed on this machine),
# its desktop entry, metainfo and lintian's verdict, the unpacked program started through its bin/ link with
# a scratch HOME; the portable archive unpacked elsewhere and started there; and the .deb installed by apt into
# a fresh Debian 12 root (made once into WORK/debian12, while the release builds), its window looked at there.
set -euo pipefail
src=$(cd "$(dirname "$0")/../.." && pwd)
work=$1
mkdir -p "$work"
scratch=$(mktemp -d "$work/run.XXXXXX")
pids=()
root_maker=""
cleanup() {
  local p
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  # The root's maker runs in a process group of its own (debootstrap and what it starts).
  [[ -n $root_maker ]] && kill -- "-$root_maker" 2>/dev/null || true
  wait 2>/dev/null || true
  rm -rf "$scratch"
}
trap cleanup EXIT
# The Debian 12 root is fetched while the packages build.
setsid "$src/tests/package/debian_root.sh" make "$work/debian12" >"$work/debian12-make.log" 2>&1 &
root_maker=$!

failures=0 passes=0
fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
ok() { echo "ok: $*"; passes=$((passes + 1)); }
expect() { # DESCRIPTION COMMAND...: the command must succeed
  local what=$1; shift
  if "$@"; then ok "$what"; else fail "$what"; fi
}

version=$(sed -n 's/^project(PalvexAudioTools VERSION \([0-9.]*\).*/\1/p' "$src/CMakeLists.txt")
app_id=$(sed -n 's/^set(PALVEX_APP_ID "\(.*\)")/\1/p' "$src/CMakeLists.txt")
release_date=$(sed -n 's/^set(PALVEX_RELEASE_DATE "\(.*\)")/\1/p' "$src/CMakeLists.txt")
site=$(sed -n 's/.*SiteAddress = QStringLiteral("\(.*\)");/\1/p' "$src/app/kSite.h")
arch=$(dpkg --print-architecture)
[[ -n $version && -n $app_id && -n $release_date && -n $site ]] || { echo "cannot read the project's facts" >&2; exit 1; }

# ---- Both packages ----------------------------------------------------------------------------------------
echo "building the packages (log: $work/package.log)"
if ! PALVEX_PACKAGE_BUILD_DIR="$work/build" "$src/scripts/package.sh" "$scratch/out" >"$work/package.log" 2>&1; then
  tail -40 "$work/package.log" >&2
  echo "FAIL: scripts/package.sh" >&2
  exit 1
fi
deb=$scratch/out/palvex-audio-tools_${version}_${arch}.deb
tgz=$scratch/out/palvex-audio-tools-${version}-portable-linux-$(uname -m).tar.gz
expect "the .deb is named with name, version and architecture" test -f "$deb"
expect "the archive is named with name and version" test -f "$tgz"
[[ -f $deb && -f $tgz ]] || exit 1

# ---- The .deb's control data ------------------------------------------------------------------------------
depends=$(dpkg-deb -f "$deb" Depends)
echo "Depends: $depends"
dep_names=$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' | sort -u)
for p in libqt6multimedia6 gstreamer1.0-plugins-base gstreamer1.0-plugins-good libmpg123-0 libqt6widgets6 libc6; do
  expect "depends on $p" grep -qx "$p" <<<"$dep_names"
done
# The window's layout was measured with these faces; a machine without them draws wider stand-ins. Every face
# the program names is given by a package it depends on (as fontconfig resolves it here).
for face in "Nimbus Sans Narrow" "Tahoma" "Lucida Sans" "Lucida Sans Unicode"; do
  file=$(fc-match -f '%{file}' "$face" 2>/dev/null || true)
  owner=$(dpkg-query -S "$file" 2>/dev/null | cut -d: -f1 | head -n1 || true)
  expect "the face \"$face\" comes from a dependency (${owner:-none}: $file)" \
    bash -c '[[ -n $1 ]] && grep -qx -- "$1" <<<"$2"' _ "$owner" "$dep_names"
done
expect "version $version" test "$(dpkg-deb -f "$deb" Version)" = "$version"
expect "each package named once in Depends" \
  test "$(tr ',|' '\n\n' <<<"$depends" | sed 's/(.*)//; s/[[:space:]]//g' | grep -v '^$' | sort | uniq -d)" = ""
expect "Recommends: xdg-utils (opens the resource folder)" \
  grep -qx 'xdg-utils' <<<"$(dpkg-deb -f "$deb" Recommends | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g')"
expect "Suggests: wine (runs a Windows decoder)" \
  grep -qx 'wine' <<<"$(dpkg-deb -f "$deb" Suggests | tr ',' '\n' | sed 's/(.*)//; s/[[:space:]]//g')"

# ---- lintian: no error; every remark is printed ------------------------------------------------------------
lintian_out=$(lintian --display-info --pedantic "$deb" 2>&1 | grep -v 'running with root privileges' || true)
echo "lintian says:"
sed 's/^/  /' <<<"${lintian_out:-(nothing)}"
expect "lintian reports no error" bash -c '! grep -q "^E:" <<<"$1"' _ "$lintian_out"
expect "lintian reports no warning" bash -c '! grep -q "^W:" <<<"$1"' _ "$lintian_out"

# ---- The files of the installed layout ---------------------------------------------------------------------
root="$scratch/racine é"
dpkg-deb -x "$deb" "$root"
prog=$root/usr/lib/palvex-audio-tools
for f in Palvex_Audio_Tools Lib/ealayer3.exe; do
  expect "executable $f" test -x "$prog/$f" -a ! -L "$prog/$f"
done
for f in Lib/jingle.mp3 Lib/Intro.mp3 Lib/about.mp3 palvex-installed-layout; do
  expect "file $f" test -f "$prog/$f"
done
# The window's module: a private shared object beside the program, not executable, not on the library path.
for m in libpalvex-command.so libpalvex-window.so libpalvex-encode.so; do
  expect "module $m beside the program, mode 644" test "$(stat -c %a "$prog/$m" 2>/dev/null)" = 644
done
expect "no window module on the system's library path" \
  bash -c '! find "$1/usr/lib" -maxdepth 2 -name "libpalvex*" ! -path "*/palvex-audio-tools/*" | grep -q .' _ "$root"
expect "no working folder in the package" test ! -e "$prog/PalvexRES" -a ! -e "$prog/Mp3" -a ! -e "$prog/Wave"
link=$(readlink "$root/usr/bin/palvex-audio-tools" || true)
expect "bin/palvex-audio-tools is a relative link to the program" \
  test "$link" = ../lib/palvex-audio-tools/Palvex_Audio_Tools -a -x "$root/usr/bin/palvex-audio-tools"
# The decoder's library link, as the target system resolves it (the package depends on libmpg123-0).
dll=$(readlink "$prog/Lib/libmpg123.dll" || true)
expect "Lib/libmpg123.dll is a relative link" test -n "$dll" -a "${dll#/}" = "$dll"
dll_target=$(realpath -m -s "/usr/lib/palvex-audio-tools/Lib/$dll")
expect "Lib/libmpg123.dll resolves on the installed system ($dll_target)" test -f "$dll_target"
desktop=$root/usr/share/applications/$app_id.desktop
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
expect "desktop entry" test -f "$desktop"
expect "metainfo" test -f "$metainfo"
expect "manual page" test -f "$root/usr/share/man/man1/palvex-audio-tools.1.gz"
# Installed-Size as dpkg counts it: each file and link once by its own size (KiB rounded up), 1 for the rest;
# a link is never counted as what it leads to.
counted=$(cd "$root" && find . -printf '%y %s\n' \
  | awk '$1 == "f" || $1 == "l" { k += int(($2 + 1023) / 1024); next } { k += 1 } END { print k }')
expect "Installed-Size counts every file once ($counted KiB)" test "$(dpkg-deb -f "$deb" Installed-Size)" = "$counted"
# The French page, where man -L fr looks; each page reads in its own language.
expect "manual page in French" test -f "$root/usr/share/man/fr/man1/palvex-audio-tools.1.gz"
expect "the pages' titles: English and French" bash -c \
  'zcat "$1/man1/palvex-audio-tools.1.gz" | grep -q "^\.SH DESCRIPTION" &&
   zcat "$1/fr/man1/palvex-audio-tools.1.gz" | grep -Eq "^\.SH \"?VOIR AUSSI"' _ "$root/usr/share/man"
expect "copyright" test -f "$root/usr/share/doc/palvex-audio-tools/copyright"
png_size() { od -An -tu1 -j16 -N8 "$1" | awk '{ print $3 * 256 + $4 "x" $7 * 256 + $8 }'; }
for s in 16 24 32 48 64 128 256; do
  icon=$root/usr/share/icons/hicolor/${s}x${s}/apps/$app_id.png
  expect "icon ${s}x${s}" test -f "$icon" -a "$(png_size "$icon" 2>/dev/null)" = "${s}x${s}"
done
expect "scalable icon" cmp -s "$root/usr/share/icons/hicolor/scalable/apps/$app_id.svg" "$src/assets/icon/palvex-audio-tools.svg"

# ---- Manual page and shell completion ----------------------------------------------------------------------
manpage=$root/usr/share/man/man1/palvex-audio-tools.1.gz
man_err=$(MANWIDTH=100 man -l "$manpage" 2>&1 >/dev/null || echo "man failed")
[[ -n $man_err ]] && sed 's/^/  man: /' <<<"$man_err"
expect "man -l renders the manual page without a complaint" test -z "$man_err"
man_text=$(MANWIDTH=100 man -l "$manpage" 2>/dev/null | col -b)
# Every option the installed program's help names, for itself and for convert, is in the manual page.
help_text=$("$root/usr/bin/palvex-audio-tools" --help 2>&1; "$root/usr/bin/palvex-audio-tools" convert --help 2>&1)
options=$(grep -oE '(^|[ ,])--?[a-zA-Z0-9][a-zA-Z0-9-]*' <<<"$(grep -E '^ +-' <<<"$help_text")" | sed 's/^[ ,]*//' | sort -u)
expect "the help names the convert options" grep -qx -- '--decoder' <<<"$options"
for o in $options; do
  expect "manual page documents $o" grep -qF -- "$o" <<<"$man_text"
done
for want in "palvex-audio-tools convert" "EXIT STATUS" "130" "XDG_DATA_HOME" "palvex-audio-tools/Lib/" \
  "/usr/lib/palvex-audio-tools/Lib/" "PalvexRES" "bash"; do
  expect "manual page mentions $want" grep -qF -- "$want" <<<"$man_text"
done
completion=$root/usr/share/bash-completion/completions/palvex-audio-tools
expect "bash completion installed" test -f "$completion"
# Completes as bash does with bash-completion loaded, the command found on PATH: WORDS... -> one candidate a line.
complete_words() {
  env PATH="$root/usr/bin:$PATH" HOME="$scratch" bash --norc -c '
    source /usr/share/bash-completion/bash_completion
    source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _palvex_audio_tools "$1" "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
    printf "%s\n" "${COMPREPLY[@]}"' _ "$completion" "$@"
}
mkdir -p "$scratch/compl/dossier un" && touch "$scratch/compl/fichier.snr"
expect "completion: the command" test "$(cd "$scratch/compl" && complete_words palvex-audio-tools conv)" = convert
expect "completion: the window's files and the command" \
  test "$(cd "$scratch/compl" && complete_words palvex-audio-tools '' | sort | tr '\n' '|')" = "convert|dossier un|fichier.snr|"
convert_opts=$(complete_words palvex-audio-tools convert -- | sort)
for o in --output --recursive --jobs --skip-existing --dry-run --decoder --quiet --help; do
  expect "completion: convert $o" grep -qx -- "$o" <<<"$convert_opts"
done
expect "completion: -o offers folders only" \
  test "$(cd "$scratch/compl" && complete_words palvex-audio-tools convert -o '')" = "dossier un"
expect "completion: a path offers files and folders" \
  test "$(cd "$scratch/compl" && complete_words palvex-audio-tools convert '' | sort | tr '\n' '|')" = "dossier un|fichier.snr|"
expect "completion: -f offers the formats" \
  test "$(complete_words palvex-audio-tools convert -f '' | sort | tr '\n' '|')" = "flac|mp3|opus|wav|"
expect "completion: --format=f offers flac" test "$(complete_words palvex-audio-tools convert --format=f)" = flac
expect "completion: --flac-level offers 0 to 8" \
  test "$(complete_words palvex-audio-tools convert --flac-level '' | tr '\n' ' ')" = "0 1 2 3 4 5 6 7 8 "
expect "completion: the window's second path" \
  test "$(cd "$scratch/compl" && complete_words palvex-audio-tools fichier.snr d)" = "dossier un"
expect "completion: a path after -- is no command" \
  test "$(cd "$scratch/compl" && complete_words palvex-audio-tools -- '' | sort | tr '\n' '|')" = "dossier un|fichier.snr|"
# The French page documents the same command, options and exit statuses as the English one.
man_fr=$(MANWIDTH=100 man -l "$root/usr/share/man/fr/man1/palvex-audio-tools.1.gz" 2>/dev/null | col -b)
for o in $options; do
  expect "French manual page documents $o" grep -qF -- "$o" <<<"$man_fr"
done
for want in "palvex-audio-tools convert" "CODE DE RETOUR" "130" "XDG_DATA_HOME" "palvex-audio-tools/Lib/" \
  "opus"; do
  expect "French manual page mentions $want" grep -qF -- "$want" <<<"$man_fr"
done
expect "the pages' names: all the formats, no French-only claim" bash -c \
  'zcat "$1/man1/palvex-audio-tools.1.gz" | grep -q "to MP3, WAV, FLAC or Opus" &&
   zcat "$1/fr/man1/palvex-audio-tools.1.gz" | grep -q "en MP3, WAV, FLAC ou Opus" &&
   ! dpkg-deb -f "$2" Description | grep -qi "French user interface"' _ "$root/usr/share/man" "$deb"

# ---- Desktop entry and metainfo validate cleanly -----------------------------------------------------------
out=$(desktop-file-validate "$desktop" 2>&1) && rc=0 || rc=$?
[[ -n $out ]] && sed 's/^/  desktop-file-validate: /' <<<"$out"
expect "desktop-file-validate: no error, no warning" test "$rc" -eq 0 -a -z "$(grep -Ei 'error|warning' <<<"$out")"
expect "desktop entry runs palvex-audio-tools on the files it is given, with the icon" \
  bash -c 'grep -qx "Exec=palvex-audio-tools %F" "$1" && grep -qx "Icon=$2" "$1"' _ "$desktop" "$app_id"
expect "desktop entry: TryExec and Keywords" \
  bash -c 'grep -qx "TryExec=palvex-audio-tools" "$1" && grep -q "^Keywords=.*convert" "$1" && grep -q "^Keywords\[fr\]=" "$1"' _ "$desktop"
out=$(appstreamcli validate --no-net "$metainfo" 2>&1) && rc=0 || rc=$?
sed 's/^/  appstreamcli: /' <<<"$out"
expect "appstreamcli validate: no error, no warning" test "$rc" -eq 0 -a -z "$(grep -E '^(E|W):' <<<"$out")"
for want in "<id>$app_id</id>" "<project_license>GPL-3.0-or-later</project_license>" \
  "<release version=\"$version\" date=\"$release_date\">" "<content_rating type=\"oars-1.1\"/>" \
  "<url type=\"homepage\">$site</url>" "<summary xml:lang=\"fr\">" "<p xml:lang=\"fr\">" \
  "<launchable type=\"desktop-id\">$app_id.desktop</launchable>"; do
  expect "metainfo holds $want" grep -qF "$want" "$metainfo"
done
# The program's own screenshots (docs/ also holds pictures of window frames, which are not the program's).
for shot in main-window.png splash.png about.png help.png; do
  expect "metainfo shows $(basename "$shot")" grep -qF "<image>${site}docs/$(basename "$shot")</image>" "$metainfo"
done

# ---- "Open with": the resources' file type and the program as its application ----------------------------
# The package's own files alone under a scratch XDG_DATA_DIRS (with the system's for the base types), and a
# scratch user, as a desktop would look them up once the package's triggers have run.
mimetype_xml=$root/usr/share/mime/packages/$app_id.xml
expect "MIME type definition" test -f "$mimetype_xml"
expect "desktop entry declares the resources' type" grep -qx "MimeType=application/x-palvex-resource;" "$desktop"
xdg=$scratch/xdg
mkdir -p "$xdg/data/mime/packages" "$xdg/data/applications" "$xdg/home" "$xdg/config"
cp "$mimetype_xml" "$xdg/data/mime/packages/"
cp "$desktop" "$xdg/data/applications/"
update-mime-database "$xdg/data/mime"
update-desktop-database "$xdg/data/applications"
for f in some.SNR other.sns plain.snr; do : >"$xdg/$f"; done
xdg_env=(env -u XDG_CURRENT_DESKTOP -u DESKTOP_SESSION XDG_DATA_DIRS="$xdg/data:/usr/share"
  XDG_DATA_HOME="$xdg/home" XDG_CONFIG_HOME="$xdg/config")
for f in some.SNR other.sns plain.snr; do
  type=$("${xdg_env[@]}" xdg-mime query filetype "$xdg/$f" 2>&1 || true)
  expect "xdg-mime: $f is application/x-palvex-resource (got: $type)" test "$type" = application/x-palvex-resource
done
default=$("${xdg_env[@]}" xdg-mime query default application/x-palvex-resource 2>&1 || true)
expect "xdg-mime: the program opens the resources by default (got: $default)" test "$default" = "$app_id.desktop"
mime_comments=$(grep -c '<comment' "$mimetype_xml" || true)
expect "the type has an English and a French comment" \
  bash -c '[[ $1 -ge 2 ]] && grep -q "<comment xml:lang=\"fr\">" "$2"' _ "$mime_comments" "$mimetype_xml"

# ---- Starting a program: it must create its folders and play the jingle from its own Lib/ ----------------
# Runs PROGRAM with a scratch HOME (and the other variables given) and waits, a minute at most, until the
# three working folders exist under BASE and the program holds Lib/jingle.mp3 of LIBDIR open: the start-up
# tests passed (a missing Lib/ would stop it in a message box before the splash) and it found its Lib/.
start_and_watch() { # PROGRAM BASE LIBDIR ENV...
  local program=$1 base=$2 libdir=$3; shift 3
  env "$@" QT_QPA_PLATFORM=offscreen "$program" >"$scratch/program.log" 2>&1 &
  local pid=$! i playing=no
  pids+=("$pid")
  for ((i = 0; i < 600; i++)); do
    if [[ -d $base/PalvexRES && -d $base/Mp3 && -d $base/Wave ]] &&
      ls -l "/proc/$pid/fd" 2>/dev/null | grep -qF -- "-> $libdir/jingle.mp3"; then
      playing=yes
      break
    fi
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [[ $playing == yes ]] || { echo "  program output:"; sed 's/^/    /' "$scratch/program.log"; }
  [[ $playing == yes ]]
}

# The scratch root stands for the system: the library that the package depends on lies where the link leads.
mkdir -p "$root$(dirname "$dll_target")"
ln -s "$dll_target" "$root$dll_target"

before=$(cd "$root" && find . | sort)
home=$scratch/home1
music="$scratch/Musique ü"
mkdir -p "$home"
expect "installed: started from bin/, folders in XDG_MUSIC_DIR/Palvex Audio Tools, Lib/ beside the program" \
  start_and_watch "$root/usr/bin/palvex-audio-tools" "$music/Palvex Audio Tools" "$prog/Lib" \
  HOME="$home" XDG_MUSIC_DIR="$music" XDG_CONFIG_HOME="$home/.config"
home=$scratch/home2
mkdir -p "$home"
expect "installed: without XDG_MUSIC_DIR the folders go to ~/Music/Palvex Audio Tools" \
  start_and_watch "$root/usr/bin/palvex-audio-tools" "$home/Music/Palvex Audio Tools" "$prog/Lib" \
  -u XDG_MUSIC_DIR HOME="$home" XDG_CONFIG_HOME="$home/.config"
expect "installed: nothing created beside the program" test "$(cd "$root" && find . | sort)" = "$before"

# ---- The portable archive ----------------------------------------------------------------------------------
place="$scratch/portable ä"
mkdir -p "$place"
tar -xzf "$tgz" -C "$place"
top=$(ls "$place")
expect "the archive holds one folder" test "$(wc -l <<<"$top")" -eq 1 -a -d "$place/$top"
dir=$place/$top
for f in Palvex_Audio_Tools Lib/ealayer3.exe; do expect "portable: executable $f" test -x "$dir/$f"; done
for f in Lib/jingle.mp3 Lib/Intro.mp3 Lib/about.mp3 README.txt libpalvex-command.so libpalvex-window.so \
  libpalvex-encode.so; do
  expect "portable: file $f" test -f "$dir/$f"
done
expect "portable: Lib/libmpg123.dll resolves" test -f "$dir/Lib/libmpg123.dll"
expect "portable: demo resources in PalvexRES" bash -c 'ls "$1"/PalvexRES/*.snr >/dev/null' _ "$dir"
expect "portable: no installation marker" test ! -e "$dir/palvex-installed-layout"
apt_line=$(grep -E '^ *apt-get install ' "$dir/README.txt" | sed 's/^ *//')
expect "portable README: one apt-get line, the same as README.md's" \
  bash -c '[[ -n $1 ]] && grep -qF -- "$1" "$2"' _ "$apt_line" "$src/README.md"
# Every package the .deb needs comes with that line: named there, or brought in (at any depth) by a package
# named there.
covered=""
pending=(${apt_line#apt-get install })
while [ ${#pending[@]} -gt 0 ]; do
  p=${pending[0]}
  pending=("${pending[@]:1}")
  grep -qx -- "$p" <<<"$covered" && continue
  covered+="$p"$'\n'
  pending+=($(dpkg-query -W -f='${Depends}\n${Pre-Depends}\n' "$p" 2>/dev/null | tr ',|' '\n\n' \
    | sed 's/(.*)//; s/[[:space:]]//g; s/:any$//' | grep -v '^$' || true))
done
for p in $dep_names; do
  expect "portable README's packages bring $p" grep -qx "$p" <<<"$covered"
done
home=$scratch/home3
music="$scratch/Musique 3"
mkdir -p "$home"
expect "portable: started in place, folders beside the program, Lib/ found" \
  start_and_watch "$dir/Palvex_Audio_Tools" "$dir" "$dir/Lib" HOME="$home" XDG_MUSIC_DIR="$music" \
  XDG_CONFIG_HOME="$home/.config"
expect "portable: nothing in the music folder" test ! -e "$music" -a ! -e "$home/Music"

# ---- The command line starts on QtCore alone, its version on the C library alone --------------------------
# Every library the command's process maps, linked or opened later, as the dynamic loader reports it.
mapped() {
  rm -f "$scratch"/ld.*
  LD_DEBUG=files LD_DEBUG_OUTPUT="$scratch/ld" "$root/usr/bin/palvex-audio-tools" "$@" >/dev/null 2>&1
  cat "$scratch"/ld.* 2>/dev/null | sed -n 's/.*file=\(.*\) \[[0-9]*\];.*/\1/p' | sort -u
}
loaded=$(mapped convert --version)
expect "convert --version loads no library but the C library" test -z "$(grep -v '^libc\.so' <<<"$loaded")"
loaded=$(mapped convert -n "$scratch")
expect "convert -n loads QtCore" grep -q 'libQt6Core' <<<"$loaded"
expect "convert -n loads the command line's module" grep -q 'libpalvex-command' <<<"$loaded"
for l in libQt6Widgets libQt6Gui libQt6Multimedia libQt6OpenGL libQt6DBus libGL libEGL libdbus libpalvex-window \
  libtag libFLAC libmp3lame libopusenc libpalvex-encode; do
  expect "convert -n loads no $l" bash -c '! grep -q "^$1" <<<"$2"' _ "$l" "$loaded"
done

# ---- Both languages: the command's help and the no-display line agree with the translations --------------
# The language follows the locale variables. The locales are generated into a scratch folder (LOCPATH), so the
# C library speaks along; nothing of the system is touched.
locpath=$scratch/locales
mkdir -p "$locpath"
for l in en_US fr_FR; do localedef -i "$l" -f UTF-8 "$locpath/$l.UTF-8" >/dev/null 2>&1 || true; done
for what in "convert --help" ""; do
  for l in en_US fr_FR; do
    env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM -u LANGUAGE -u LC_ALL -u LC_MESSAGES \
      LOCPATH="$locpath" LANG="$l.UTF-8" "$dir/Palvex_Audio_Tools" $what >"$scratch/$l.out" 2>&1 || true
  done
  expect "${what:-the no-display line}: the English and the French output agree with the translations" \
    /usr/bin/python3 "$src/tests/package/translated_output.py" "$src/translations/palvex_en.ts" \
    "$scratch/fr_FR.out" "$scratch/en_US.out"
done

# ---- Tags, read back by an independent reader; FLAC decoded back by flac ------------------------------------
"$src/scripts/install-deps.sh" python3-mutagen flac mpg123 >/dev/null
res="$scratch/tagged res"
tagged="$scratch/tagged out"
mkdir -p "$res"
for n in ambience_forest_night_loop_with_distant_owls_and_wind_01.sns "Thème du château.snr" \
  "$(printf 'porte n\351 100%%.snr')"; do
  cp "$dir/PalvexRES/door_creak.snr" "$res/$n"
done
for f in mp3 wav flac; do
  expect "portable: convert -f $f with tags" "$dir/Palvex_Audio_Tools" convert -q -f "$f" -o "$tagged/$f" "$res"
done
expect "portable: convert --no-tags -w" "$dir/Palvex_Audio_Tools" convert -q --no-tags -w -o "$tagged/plain" "$res"
for m in "$tagged"/mp3/*.mp3; do expect "mpg123 -t passes on a tagged MP3" mpg123 -q -t "$m"; done
expect "mutagen reads the full names; flac -d gives the decoder's samples back" \
  /usr/bin/python3 - "$tagged" "Palvex Audio Tools $version" <<'PY'
import os, subprocess, sys, tempfile, wave
from mutagen.flac import FLAC
from mutagen.id3 import ID3
from mutagen.wave import WAVE
out, encoder = os.fsencode(sys.argv[1]), sys.argv[2]
cases = [  # file name of the resource, title, PALVEX_SOURCE
    (b"ambience_forest_night_loop_with_distant_owls_and_wind_01.sns",
     "ambience_forest_night_loop_with_distant_owls_and_wind_01", "ambience_forest_night_loop_with_distant_owls_and_wind_01.sns"),
    ("Thème du château.snr".encode(), "Thème du château", "Thème du château.snr"),
    (b"porte n\xe9 100%.snr", "porte n\ufffd 100%", "porte n%E9 100%25.snr"),
]
bad = []
def check(what, got, want):
    if got != want:
        bad.append(f"{what}: {got!r} instead of {want!r}")
def id3(what, tags):
    check(what + " ID3 version", tags.version[:2], (2, 4))
    check(what + " TIT2", str(tags["TIT2"]), title)
    check(what + " TSSE", str(tags["TSSE"]), encoder)
    check(what + " PALVEX_SOURCE", [str(t) for t in tags.getall("TXXX:PALVEX_SOURCE")], [source])
def pcm(path):
    # wave takes a bytes path for a file object: the name goes as str (surrogate escapes kept).
    with wave.open(os.fsdecode(path), "rb") as w:
        return w.getparams()[:3], w.readframes(w.getnframes())
for name, title, source in cases:
    base = os.fsdecode(name)[:37].encode("utf-8", "surrogateescape")
    what = name.decode("utf-8", "replace")
    id3(what + " MP3", ID3(os.path.join(out, b"mp3", base + b".mp3")))
    id3(what + " WAV", WAVE(os.path.join(out, b"wav", base + b".wav")).tags)
    flac = os.path.join(out, b"flac", base + b".flac")
    f = FLAC(flac)
    check(what + " FLAC TITLE", f.get("TITLE"), [title])
    check(what + " FLAC ENCODER", f.get("ENCODER"), [encoder])
    check(what + " FLAC PALVEX_SOURCE", f.get("PALVEX_SOURCE"), [source])
    with tempfile.TemporaryDirectory() as tmp:
        back = os.path.join(tmp, "back.wav")
        subprocess.run(["flac", "-d", "-s", "-f", "-o", back, flac], check=True)
        check(what + " FLAC samples", pcm(back) == pcm(os.path.join(out, b"plain", base + b".wav")), True)
for line in bad:
    print("  " + line)
sys.exit(1 if bad else 0)
PY

# ---- A user's fresh Debian 12: the .deb installed by apt, its window looked at -------------------------------
root_rc=0
wait "$root_maker" || root_rc=$?
root_maker=""
cat "$work/debian12-make.log"
[[ $root_rc -eq 0 || $root_rc -eq 77 ]] || fail "making the Debian 12 root ended with $root_rc"
if [[ $root_rc -eq 0 ]]; then
  mkdir -p "$scratch/debian12"
  root_rc=0
  "$src/tests/package/debian_root.sh" shot "$work/debian12" "$deb" "$scratch/debian12" "$work" \
    >"$scratch/debian12.out" 2>&1 || root_rc=$?
  cat "$scratch/debian12.out"
  passes=$((passes + $(grep -c '^ok:' "$scratch/debian12.out" || true)))
  failures=$((failures + $(grep -c '^FAIL:' "$scratch/debian12.out" || true)))
  [[ $root_rc -eq 0 || $root_rc -eq 77 ]] || grep -q '^FAIL:' "$scratch/debian12.out" ||
    fail "the fresh Debian 12 check ended with $root_rc"
fi
[[ $root_rc -eq 77 ]] && echo "(the fresh Debian 12 check was skipped; see the line above)"

echo "package checks: $passes passed, $failures failed"
[[ $failures -eq 0 ]]
