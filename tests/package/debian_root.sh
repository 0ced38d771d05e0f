#!/usr/bin/env bash
# The .deb on a user's fresh Debian 12: a minimal bookworm root (debootstrap's minbase, made once and kept),
# a copy of it per run, the package installed there by apt with its dependencies only, and the program started
# there under a private X server. A screenshot of its main window must show the status bar's first panel whole
# in both languages: the ink of the panel's text spans what the same text drawn whole spans in that root (same
# fonts, same Qt, same X server), so a cut text ("Palvex audio fi") is short by whole letters.
#
#   debian_root.sh make CACHE                     makes CACHE/root when it is not there yet
#   debian_root.sh shot CACHE DEB SCRATCH SHOTS   checks DEB in a copy of CACHE/root made in SCRATCH; the
#                                                 screenshots go to SHOTS/debian12-main-window-LANG.png
# Prints "ok: ...", "FAIL: ..." or "skipped: ..." lines; exit status 0, 1, or 77 when it cannot run here (not
# root, no debootstrap, Debian mirror unreachable). Every mount is made in a mount namespace of its own, so none
# outlives the run nor shows on the machine; they are also undone on the way out.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
mirror=${PALVEX_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${PALVEX_DEBIAN_SECURITY_MIRROR:-http://deb.debian.org/debian-security}
skip() { echo "skipped: $*"; exit 77; }

make_root() { # CACHE
  local cache=$1
  [[ -f $cache/root/.palvex-complete ]] && return 0
  [[ $(id -u) -eq 0 ]] || skip "making a Debian 12 root needs root"
  command -v debootstrap >/dev/null || [[ -x /usr/sbin/debootstrap ]] || skip "no debootstrap here"
  unshare --mount --propagation private true 2>/dev/null || skip "no mount namespace can be made here"
  mkdir -p "$cache"
  # A root left half-made by an interrupted run is made again; debootstrap's own mounts stay in its namespace.
  rm -rf "$cache/root.new"
  echo "making a minimal Debian 12 root (once; log: $cache/debootstrap.log)"
  if ! timeout 1500 unshare --mount --propagation private -- /usr/sbin/debootstrap --variant=minbase bookworm \
    "$cache/root.new" "$mirror" >"$cache/debootstrap.log" 2>&1; then
    tail -5 "$cache/debootstrap.log" | sed 's/^/  debootstrap: /'
    rm -rf "$cache/root.new"
    skip "no Debian 12 root could be made from $mirror (unreachable?)"
  fi
  # What a user's fresh system reads: the release, its updates and its security updates.
  cat >"$cache/root.new/etc/apt/sources.list" <<EOF
deb $mirror bookworm main
deb $mirror bookworm-updates main
deb $security bookworm-security main
EOF
  rm -rf "$cache/root.new/var/cache/apt/archives"/*.deb
  touch "$cache/root.new/.palvex-complete"
  rm -rf "$cache/root"
  mv "$cache/root.new" "$cache/root"
}

# Inside the run's own mount namespace: ROOT ARCHIVES DEB TEXT_INK DISPLAY SHOTS.
inside() {
  local r=$1 archives=$2 deb=$3 text_ink=$4 display=$5 shots=$6
  mounted=()
  undo() {
    local i
    for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[i]}" 2>/dev/null || true; done
  }
  trap undo EXIT
  bind() { mkdir -p "$2" && mount "${@:3}" --bind "$1" "$2" && mounted+=("$2"); }
  mount -t proc proc "$r/proc" && mounted+=("$r/proc")
  bind /dev "$r/dev"
  bind /dev/pts "$r/dev/pts"
  bind /dev/shm "$r/dev/shm"
  bind "$archives" "$r/var/cache/apt/archives"
  bind /tmp/.X11-unix "$r/tmp/.X11-unix"
  cp -L /etc/resolv.conf "$r/etc/resolv.conf" 2>/dev/null || true
  in_root() { chroot "$r" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root DEBIAN_FRONTEND=noninteractive "$@"; }

  local reachable=yes
  in_root apt-get update -q >"$shots/debian12-apt.log" 2>&1 || reachable=no
  mkdir -p "$r/tmp/palvex"
  cp "$deb" "$r/tmp/palvex/package.deb"
  cp "$text_ink" "$r/tmp/palvex/text_ink"
  if ! in_root apt-get install -y -q --no-install-recommends -o DPkg::Options::=--force-unsafe-io \
    /tmp/palvex/package.deb >>"$shots/debian12-apt.log" 2>&1; then
    [[ $reachable == yes ]] || skip "the Debian mirror $mirror is unreachable (see $shots/debian12-apt.log)"
    tail -20 "$shots/debian12-apt.log" | sed 's/^/  apt: /'
    echo "FAIL: apt-get installs the .deb on a fresh Debian 12"
    return 1
  fi
  echo "ok: apt-get installs the .deb and its dependencies (no recommends) on a fresh Debian 12"

  local failed=0 lang text loc
  for lang in fr en; do
    case $lang in
      fr) text="Palvex audio files :" loc=C.UTF-8 ;;
      en) text="Palvex audio files:" loc=en_US.UTF-8 ;;
    esac
    if ! shot_and_check "$r" "$display" "$shots" "$lang" "$loc" "$text"; then failed=1; fi
  done
  return $failed
}

# Starts the installed program in the root, gets past the splash, takes its main window and checks the panel.
shot_and_check() { # ROOT DISPLAY SHOTS LANG LOCALE TEXT
  local r=$1 display=$2 shots=$3 lang=$4 loc=$5 text=$6
  local home=/tmp/palvex/home-$lang log=$shots/debian12-program-$lang.log
  mkdir -p "$r$home"
  chroot "$r" /usr/bin/env -i PATH=/usr/bin:/bin HOME="$home" LANG="$loc" DISPLAY="$display" \
    QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$home" palvex-audio-tools >"$log" 2>&1 &
  local pid=$! win="" i w
  for ((i = 0; i < 240; i++)); do
    win=$(DISPLAY=$display xdotool search --onlyvisible --name '^Palvex Audio Conversion Tool$' 2>/dev/null | head -n1 || true)
    [[ -n $win ]] && break
    kill -0 "$pid" 2>/dev/null || break
    # Escape dismisses the splash; with no window manager the keyboard focus is given to it first.
    for w in $(DISPLAY=$display xdotool search --onlyvisible --name '^Palvex Audio Converter v1.0$' 2>/dev/null || true); do
      DISPLAY=$display xdotool windowfocus "$w" key Escape >/dev/null 2>&1 || true
    done
    sleep 0.5
  done
  local ok=1 measured="" reference=""
  if [[ -z $win ]]; then
    sed 's/^/  program: /' "$log" | tail -20
    echo "FAIL: ($lang) the installed program shows its main window on a fresh Debian 12"
    ok=0
  else
    sleep 1 # its first paint
    local png=$shots/debian12-main-window-$lang.png
    if DISPLAY=$display xwd -silent -id "$win" >"$r/tmp/palvex/shot.xwd" &&
      measured=$(/usr/bin/python3 "$here/statusbar_shot.py" "$r/tmp/palvex/shot.xwd" "$png"); then
      local background ink room face whole
      IFS=$'\t' read -r background ink room <<<"$measured"
      reference=$(chroot "$r" /usr/bin/env -i HOME="$home" DISPLAY="$display" QT_QPA_PLATFORM=xcb \
        XDG_RUNTIME_DIR="$home" /tmp/palvex/text_ink "Nimbus Sans Narrow" 11 "$background" "$text" 2>/dev/null || true)
      IFS=$'\t' read -r face whole <<<"$reference"
      echo "  ($lang) first panel: ink $ink px, room $room px on the right; \"$text\" whole in $face: ${whole:-?} px ($png)"
      if [[ $face == "Nimbus Sans Narrow"* ]]; then
        echo "ok: ($lang) the status bar's face, Nimbus Sans Narrow, comes with the package's dependencies"
      else
        echo "FAIL: ($lang) the status bar's face is \"$face\", not Nimbus Sans Narrow, on a fresh Debian 12"
        ok=0
      fi
      # The same text drawn whole spans the same columns, give or take a column of antialiasing; a cut text
      # lacks whole letters.
      if [[ -n $whole && $ink -ge $((whole - 2)) && $ink -le $((whole + 2)) && $room -ge 1 ]]; then
        echo "ok: ($lang) the status bar's first panel shows \"$text\" whole on a fresh Debian 12"
      else
        echo "FAIL: ($lang) the status bar's first panel does not show \"$text\" whole (ink $ink px of ${whole:-?}, room $room px; see $png)"
        ok=0
      fi
    else
      echo "FAIL: ($lang) a screenshot of the main window with its status bar"
      ok=0
    fi
  fi
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  [[ $ok -eq 1 ]]
}

shot() { # CACHE DEB SCRATCH SHOTS
  local cache=$1 deb=$2 scratch=$3 shots=$4
  [[ $(id -u) -eq 0 ]] || skip "a Debian 12 root needs root (chroot, mounts)"
  [[ -f $cache/root/.palvex-complete ]] || skip "no Debian 12 root in $cache"
  local t
  for t in unshare chroot Xvfb xwd xdotool g++ pkg-config; do
    command -v "$t" >/dev/null || skip "no $t here"
  done
  unshare --mount --propagation private true 2>/dev/null || skip "no mount namespace can be made here"
  mkdir -p "$cache/archives/partial" "$shots"
  # What draws the text whole: built here against the Qt the .deb was built with, run inside the root.
  g++ -std=c++17 -fPIC -O1 -o "$scratch/text_ink" "$here/text_ink.cpp" $(pkg-config --cflags --libs Qt6Gui)
  echo "copying the Debian 12 root"
  cp -a "$cache/root" "$scratch/root"

  local display
  Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$scratch/display" >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true' EXIT
  local i
  for ((i = 0; i < 100; i++)); do
    [[ -s $scratch/display ]] && break
    sleep 0.1
  done
  display=:$(head -n1 "$scratch/display")
  [[ $display != : ]] || skip "no X server could be started"
  local rc=0
  unshare --mount --propagation private -- "$0" inside "$scratch/root" "$cache/archives" "$deb" \
    "$scratch/text_ink" "$display" "$shots" || rc=$?
  return $rc
}

case ${1:-} in
  make) make_root "$2"; exit ;;
  shot) shot "$2" "$3" "$4" "$5"; exit ;;
  inside) shift; inside "$@"; exit ;;
  *) echo "usage: $0 make CACHE | shot CACHE DEB SCRATCH SHOTS" >&2; exit 2 ;;
esac
