#!/usr/bin/env bash
# Makes every asset under assets/: the artwork (ImageMagick), the application icon (an SVG of our own,
# rendered to PNGs by rsvg-convert), the three tunes (sox + lame) and the demo resources (sox + lame behind
# a small header of our own). The outputs are committed, so building the program needs none of these
# tools; run this only to remake them:
#   apt-get install imagemagick librsvg2-bin sox libsox-fmt-mp3 lame
#   assets/make_assets.sh [artwork|icon|tunes|resources]...   (no argument: all four)
set -euo pipefail

HERE=$(cd "$(dirname "$0")" && pwd)
ART="$HERE/artwork"
ICON="$HERE/icon"
TUNES="$HERE/tunes"
RES="$HERE/PalvexRES"

# ImageMagick 6 as Debian ships it; a "convert" earlier on PATH may be some other wrapper.
CONVERT=${CONVERT:-}
if [[ -z $CONVERT ]]; then
    for c in convert-im6.q16 convert; do
        if command -v "$c" >/dev/null; then CONVERT=$c; break; fi
    done
fi
# Each part checks only the tools it uses, so that one part can be remade without the others' tools.
need() {
    local tool
    for tool in "$@" awk; do
        command -v "$tool" >/dev/null || { echo "make_assets: $tool is missing" >&2; exit 1; }
    done
}

# Same random numbers on every run (noise, dither), so that remaking gives the same files.
sox() { command sox -R "$@"; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Colour helpers shared by the frame generators (awk).
AWK_LIB='
function clamp(x) { return x < 0 ? 0 : (x > 255 ? 255 : int(x + 0.5)) }
function rgb(r, g, b) { return sprintf("#%02x%02x%02x", clamp(r), clamp(g), clamp(b)) }
function hsv(h, s, v,   i, f, p, q, t) {
    h = (h % 360 + 360) % 360 / 60; i = int(h); f = h - i
    p = v * (1 - s); q = v * (1 - s * f); t = v * (1 - s * (1 - f))
    if (i == 0) return rgb(255*v, 255*t, 255*p)
    if (i == 1) return rgb(255*q, 255*v, 255*p)
    if (i == 2) return rgb(255*p, 255*v, 255*t)
    if (i == 3) return rgb(255*p, 255*q, 255*v)
    if (i == 4) return rgb(255*t, 255*p, 255*v)
    return rgb(255*v, 255*p, 255*q)
}
function pt(x, y) { return sprintf("%.1f,%.1f", x, y) }
# A quaver: head centred at x,y, stem up, one flag.
function note(x, y, c) {
    return sprintf(" fill %s stroke %s stroke-width 2 line %s %s stroke none push graphic-context translate %s rotate -25 ellipse 0,0 6,4.3 0,360 pop graphic-context fill none stroke %s stroke-width 2.5 path %cM %s Q %s %s%c stroke none",
        c, c, pt(x + 5, y - 1), pt(x + 5, y - 24), pt(x, y), c, 39, pt(x + 5, y - 24), pt(x + 13, y - 17), pt(x + 11, y - 8), 39)
}
BEGIN { PI = atan2(0, -1) }
'

# Renders the frames an awk program prints (one ImageMagick argument a line, a frame per "( ... )")
# into a looping GIF. $4: "transparent" keeps the background see-through.
make_gif() {
    local out=$1 delay=$2 program=$3 mode=${4:-opaque}
    local -a args
    mapfile -t args < <(awk "$AWK_LIB$program")
    if [[ $mode == transparent ]]; then
        "$CONVERT" -background none "${args[@]}" -set delay "$delay" -set dispose background -loop 0 \
            +dither -layers OptimizeTransparency "$out"
    else
        "$CONVERT" "${args[@]}" -set delay "$delay" -loop 0 +dither -layers Optimize "$out"
    fi
}

make_artwork() {
    need "${CONVERT:-convert-im6.q16}"
    mkdir -p "$ART"
    local png_opts=(-define 'png:exclude-chunks=date,time' -strip)

    # Title banner 420x113: night-blue to plum gradient, a soft equalizer, notes and the title; its
    # subtitle in each of the program's languages.
    local subtitle banner
    for subtitle in 'Convertisseur de ressources audio:banner' 'Audio resource converter:banner_en'; do
    banner=${subtitle##*:}
    subtitle=${subtitle%:*}
    "$CONVERT" -size 113x420 gradient:'#0d1b4c'-'#6a1b5e' -rotate -90 \
        -draw "$(awk "$AWK_LIB"'BEGIN {
            s = "fill-opacity 0.22 stroke none"
            for (i = 0; i < 30; i++) {
                h = 12 + 30 * (0.5 + 0.5 * sin(i * 0.7)) * (0.6 + 0.4 * sin(i * 0.23 + 1))
                s = s sprintf(" fill %s rectangle %d,%d %d,%d", hsv(190 + i * 4, 0.6, 1), i * 14 + 2, 113 - h, i * 14 + 11, 113)
            }
            s = s " fill-opacity 1 stroke #ffd23f stroke-width 1.5 fill none path '"'"'M 0,96"
            for (x = 0; x <= 420; x += 6) s = s sprintf(" L %d,%.1f", x, 96 + 7 * sin(x / 19) * sin(x / 71))
            s = s "'"'"'"
            printf "%s%s%s%s", s, note(362, 44, "#ffd23f"), note(384, 62, "#8fe3ff"), note(402, 36, "#ff8fc8")
        }')" \
        -font DejaVu-Sans-Bold -pointsize 31 \
        -fill '#00000080' -annotate +22+56 'Palvex Audio Tools' \
        -fill '#ffd23f' -annotate +20+54 'Palvex Audio Tools' \
        -font DejaVu-Sans -pointsize 14 -fill white -annotate +22+80 "$subtitle" \
        "${png_opts[@]}" PNG24:"$ART/$banner.png"
    done

    # DJ at the decks, 140x160, 6 frames: head nods, an arm scratches, the record turns.
    make_gif "$ART/splash_dj.gif" 10 'BEGIN {
        for (f = 0; f < 6; f++) {
            a = 2 * PI * f / 6; bob = (f % 3 == 1) ? 2 : 0
            hx = 70; hy = 38 + bob
            m = "stroke none"
            # body and head
            m = m sprintf(" fill #2f6fd6 roundrectangle 42,%d 98,118 14,14", 66 + bob)
            m = m sprintf(" fill #ffd23f rectangle 62,%d 78,%d", 80 + bob, 86 + bob)
            m = m sprintf(" fill #f2c29b circle %d,%d %d,%d", hx, hy, hx + 20, hy)
            m = m sprintf(" fill #4a2c17 path %cM %d,%d A 20,20 0 0 1 %d,%d L %d,%d Z%c", 39, hx - 20, hy - 2, hx + 20, hy - 2, hx - 20, hy - 2, 39)
            m = m sprintf(" fill #111111 roundrectangle %d,%d %d,%d 3,3", hx - 15, hy, hx + 15, hy + 7)
            m = m sprintf(" fill none stroke #222222 stroke-width 4 path %cM %d,%d A 24,24 0 0 1 %d,%d%c stroke none", 39, hx - 23, hy + 2, hx + 23, hy + 2, 39)
            m = m sprintf(" fill #e0304a roundrectangle %d,%d %d,%d 3,3 roundrectangle %d,%d %d,%d 3,3", hx - 27, hy - 4, hx - 19, hy + 12, hx + 19, hy - 4, hx + 27, hy + 12)
            m = m sprintf(" fill #c8405a path %cM %d,%d Q %d,%d %d,%d%c", 39, hx - 6, hy + 13, hx, hy + 17, hx + 6, hy + 13, 39)
            # arms: the left one rests on the deck, the right one scratches
            sx = 104 + 10 * cos(a); sy = 122 + 6 * sin(a)
            m = m " fill none stroke #f2c29b stroke-width 9 stroke-linecap round"
            m = m sprintf(" line 46,%d 30,120 line 94,%d %.1f,%.1f stroke none", 76 + bob, 76 + bob, sx, sy)
            # the deck with its record
            m = m " fill #3b3b46 roundrectangle 4,118 136,156 8,8 fill #55556a rectangle 8,122 132,126"
            m = m " fill #111111 circle 104,137 104,120 fill #2a2a2a circle 104,137 104,126 fill #111111 circle 104,137 104,130"
            m = m sprintf(" fill #e0304a circle 104,137 104,131 fill #ffd23f circle %.1f,%.1f %.1f,%.1f", 104 + 4 * cos(a), 137 + 4 * sin(a), 104 + 4 * cos(a) + 1.6, 137 + 4 * sin(a))
            m = m " fill #111111 circle 36,137 36,124 fill #e0304a circle 36,137 36,132"
            m = m sprintf(" fill #7cf07c rectangle 60,%d 64,150 fill #ffd23f rectangle 68,%d 72,150 fill #7cf07c rectangle 76,%d 80,150", 150 - 4 - 3 * ((f + 1) % 4), 150 - 4 - 3 * ((f + 3) % 4), 150 - 4 - 3 * (f % 4))
            m = m sprintf(" stroke #cccccc stroke-width 2 line 124,122 %.1f,%.1f stroke none", 112 + 2 * sin(a), 131 + 2 * cos(a))
            # two notes bounce above the head
            m = m note(18, 40 - 5 * sin(a), "#e0304a") note(112, 30 + 5 * sin(a), "#2f6fd6")
            print "("; print "-size"; print "140x160"; print "xc:none"; print "+antialias"; print "-draw"; print m; print ")"
        }
    }' transparent

    # Spinning record, 160x160, 150 frames: five turns, a label cycling through the colours, an orbiting note.
    make_gif "$ART/splash_b1.gif" 6 'BEGIN {
        N = 150
        for (f = 0; f < N; f++) {
            a = 2 * PI * f / 30; o = 2 * PI * f / N
            m = "stroke none fill #161616 circle 80,80 80,18"
            m = m " fill none stroke #2c2c2c stroke-width 1"
            for (r = 24; r < 60; r += 5) m = m sprintf(" circle 80,80 80,%d", 80 - r)
            m = m " stroke #5a5a5a stroke-width 3 path '"'"'M 46,50 A 45,45 0 0 1 110,46'"'"' path '"'"'M 114,110 A 45,45 0 0 1 50,114'"'"'"
            m = m sprintf(" stroke none fill %s circle 80,80 80,60", hsv(f * 360 / N, 0.75, 0.95))
            m = m sprintf(" fill %s circle %.1f,%.1f %.1f,%.1f", hsv(f * 360 / N + 180, 0.7, 1), 80 + 12 * cos(a), 80 + 12 * sin(a), 80 + 12 * cos(a) + 4, 80 + 12 * sin(a))
            m = m " fill white circle 80,80 80,77"
            m = m note(75 + 66 * cos(o), 86 + 66 * sin(o), hsv(f * 720 / N, 0.8, 0.85))
            print "("; print "-size"; print "160x160"; print "xc:white"; print "-draw"; print m; print ")"
        }
    }'

    # Stereo level meter, 56x126, 136 frames of LED columns that dance and always loop cleanly.
    make_gif "$ART/splash_g1.gif" 8 'BEGIN {
        N = 136
        for (f = 0; f < N; f++) {
            t = 2 * PI * f / N
            m = "stroke #8a8a8a stroke-width 1 fill #20232a roundrectangle 1,1 54,124 6,6 stroke none"
            for (ch = 0; ch < 2; ch++) {
                lv = 0.55 + 0.25 * sin(3 * t + ch) + 0.15 * sin(7 * t + 2 * ch) + 0.08 * sin(17 * t + ch * 3)
                lit = int(lv * 12 + 0.5)
                pk = int((0.55 + 0.25 * sin(3 * t + ch - 0.4) + 0.23) * 12)
                for (s = 0; s < 12; s++) {
                    y1 = 114 - s * 9; x1 = 7 + ch * 23
                    c = s >= 10 ? "#ff3b30" : (s >= 7 ? "#ffd23f" : "#34d058")
                    if (s >= lit && s != pk) c = s >= 10 ? "#4a1f1d" : (s >= 7 ? "#4a4220" : "#1f3d26")
                    m = m sprintf(" fill %s rectangle %d,%d %d,%d", c, x1, y1, x1 + 18, y1 + 6)
                }
            }
            print "("; print "-size"; print "56x126"; print "xc:white"; print "-draw"; print m; print ")"
        }
    }'

    # Loudspeaker, 61x93, 5 frames: the woofer cone pumps.
    make_gif "$ART/speaker.gif" 9 'BEGIN {
        split("0 2 4 2 1", push, " ")
        for (f = 1; f <= 5; f++) {
            p = push[f]
            m = "stroke #1a1a1a stroke-width 2 fill #5b3b24 roundrectangle 3,2 57,90 7,7 stroke none fill #6e4a2e rectangle 7,6 53,86"
            m = m " fill #222222 circle 30,22 30,10 fill #888888 circle 30,22 30,16 fill #dddddd circle 30,22 30,19"
            m = m sprintf(" fill #151515 circle 30,62 30,40 fill #333333 circle 30,62 30,%d", 43 + p)
            m = m sprintf(" fill #555555 circle 30,62 30,%d fill #9a9a9a circle 30,62 30,%d fill #e6e6e6 circle 30,62 %d,%d", 49 + p, 55 + p / 2, 30, 58 + p / 2)
            m = m " fill #1a1a1a circle 12,84 12,82 circle 48,84 48,82 circle 12,10 12,8 circle 48,10 48,8"
            print "("; print "-size"; print "61x93"; print "xc:none"; print "+antialias"; print "-draw"; print m; print ")"
        }
    }' transparent

    # Rising notes, 110x150, 193 frames: five notes float up, swaying, over a light gradient.
    "$CONVERT" -size 150x110 gradient:'#fff6d6'-'#e3ecff' -rotate 90 "$WORK/tune_s_bg.png"
    make_gif "$ART/tune_s.gif" 7 'BEGIN {
        N = 193
        split("#e0304a #2f6fd6 #2aa84a #b04fd0 #f08a1c", col, " ")
        for (f = 0; f < N; f++) {
            m = "fill none stroke #c9c9e0 stroke-width 1"
            for (l = 0; l < 5; l++) m = m sprintf(" line 4,%d 106,%d", 118 + l * 6, 118 + l * 6)
            m = m " stroke none"
            for (k = 0; k < 5; k++) {
                ph = (f / N * (k % 2 ? 2 : 1) + k / 5) % 1
                y = 160 - ph * 180; x = 14 + k * 19 + 8 * sin(2 * PI * (ph * 2 + k / 3))
                m = m note(x, y, col[k + 1])
            }
            print "("; print "'"$WORK"'/tune_s_bg.png"; print "-draw"; print m; print ")"
        }
    }'

    # Equalizer, 148x88, 82 frames: nine rounded bars in rainbow colours with falling peak caps.
    make_gif "$ART/tune_b.gif" 8 'BEGIN {
        N = 82
        for (f = 0; f < N; f++) {
            t = 2 * PI * f / N
            m = "stroke none"
            for (b = 0; b < 9; b++) {
                h = 18 + 30 * (0.5 + 0.5 * sin(2 * t + b * 0.9)) + 20 * (0.5 + 0.5 * sin(5 * t - b * 1.7)) + 8 * sin(11 * t + b)
                if (h < 6) h = 6
                if (h > 80) h = 80
                x = 4 + b * 16
                m = m sprintf(" fill %s roundrectangle %d,%d %d,86 3,3", hsv(b * 36, 0.8, 0.95), x, 86 - h, x + 12)
                m = m sprintf(" fill %s rectangle %d,%d %d,%d", hsv(b * 36, 0.35, 1), x, 86 - h - 5, x + 12, 86 - h - 3)
            }
            print "("; print "-size"; print "148x88"; print "xc:none"; print "+antialias"; print "-draw"; print m; print ")"
        }
    }' transparent

    # Winking smiley, 62x61 with alpha.
    "$CONVERT" -size 62x61 xc:none -draw "stroke #7a5200 stroke-width 2 fill #ffd400 circle 31,30 31,2
        stroke none fill #ffe866 fill-opacity 0.7 ellipse 22,17 9,5 0,360 fill-opacity 1
        fill #3a2600 ellipse 21,25 3.5,5.5 0,360
        fill none stroke #3a2600 stroke-width 2.6 stroke-linecap round path 'M 35,26 Q 41,20 47,26'
        path 'M 15,37 Q 31,53 47,37'
        stroke none fill #ff8a8a fill-opacity 0.55 ellipse 13,36 4,2.5 0,360 ellipse 49,36 4,2.5 0,360" \
        "${png_opts[@]}" PNG32:"$ART/smiley.png"
}

# ---- Application icon ----------------------------------------------------------------------------
# The splash's spinning record and the banner's yellow quaver on the banner's night-blue to plum tile,
# with a faint equalizer behind: the program's artwork in one picture that still reads at 16 px.
ICON_SIZES=(16 24 32 48 64 128 256)

make_icon() {
    need "${CONVERT:-convert-im6.q16}" rsvg-convert
    mkdir -p "$ICON"
    local svg="$ICON/palvex-audio-tools.svg"
    {
        cat <<'SVG'
<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <title>Palvex Audio Tools</title>
  <defs>
    <linearGradient id="tile" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="#0d1b4c"/>
      <stop offset="1" stop-color="#6a1b5e"/>
    </linearGradient>
    <radialGradient id="shine" cx="0.38" cy="0.32" r="0.7">
      <stop offset="0" stop-color="#ffffff" stop-opacity="0.16"/>
      <stop offset="1" stop-color="#ffffff" stop-opacity="0"/>
    </radialGradient>
  </defs>
  <rect x="8" y="8" width="240" height="240" rx="46" fill="url(#tile)"/>
  <rect x="8" y="8" width="240" height="240" rx="46" fill="url(#shine)"/>
SVG
        # The equalizer of the banner, bars in its colours, low and faint.
        awk "$AWK_LIB"'BEGIN {
            printf "  <g opacity=\"0.3\">\n"
            for (i = 0; i < 9; i++) {
                h = 20 + 46 * (0.5 + 0.5 * sin(i * 0.9)) * (0.6 + 0.4 * sin(i * 0.37 + 1))
                printf "    <rect x=\"%d\" y=\"%.1f\" width=\"17\" height=\"%.1f\" rx=\"4\" fill=\"%s\"/>\n",
                    26 + i * 23, 232 - h, h, hsv(190 + i * 16, 0.6, 1)
            }
            printf "  </g>\n"
        }'
        cat <<'SVG'
  <g transform="translate(104 144)">
    <circle r="88" fill="#000000" opacity="0.35" transform="translate(4 6)"/>
    <circle r="88" fill="#161616"/>
    <g fill="none" stroke="#2e2e2e" stroke-width="2">
      <circle r="78"/><circle r="69"/><circle r="60"/><circle r="51"/><circle r="42"/>
    </g>
    <g fill="none" stroke="#6a6a6a" stroke-width="6" stroke-linecap="round">
      <path d="M -56,-44 A 71,71 0 0 1 20,-68"/>
      <path d="M 56,44 A 71,71 0 0 1 -20,68"/>
    </g>
    <circle r="32" fill="#e0304a"/>
    <circle r="32" fill="none" stroke="#ffd23f" stroke-width="3"/>
    <circle cx="14" cy="-10" r="5" fill="#ffd23f"/>
    <circle r="6" fill="#0d1b4c"/>
  </g>
  <g transform="translate(4 5)" opacity="0.45">
    <path d="M 206,42 L 206,150" stroke="#000000" stroke-width="12" stroke-linecap="round"/>
    <ellipse cx="184" cy="152" rx="28" ry="20" transform="rotate(-25 184 152)" fill="#000000"/>
  </g>
  <path d="M 206,42 C 212,66 246,72 238,110 C 234,90 220,84 206,82" fill="#ffd23f"/>
  <path d="M 206,42 L 206,150" stroke="#ffd23f" stroke-width="12" stroke-linecap="round"/>
  <ellipse cx="184" cy="152" rx="28" ry="20" transform="rotate(-25 184 152)" fill="#ffd23f"/>
  <ellipse cx="176" cy="146" rx="10" ry="5" transform="rotate(-25 176 146)" fill="#fff3b8" opacity="0.8"/>
</svg>
SVG
    } >"$svg"
    local size
    for size in "${ICON_SIZES[@]}"; do
        rsvg-convert -w "$size" -h "$size" -o "$WORK/icon.png" "$svg"
        "$CONVERT" "$WORK/icon.png" -define 'png:exclude-chunks=date,time' -strip PNG32:"$ICON/palvex-audio-tools-$size.png"
    done
}

# ---- Sound ----------------------------------------------------------------------------------------
# A line of music is a list of tokens PITCH[+PITCH...]:BEATS, pitches in semitones from A4 (440 Hz),
# "r:BEATS" for a rest. Every note is a separate sox synth call; the notes are then joined end to end.
#   render_line OUT RATE INSTRUMENT SECONDS_PER_BEAT VOLUME TOKENS...
render_line() {
    local out=$1 rate=$2 inst=$3 beat=$4 vol=$5
    shift 5
    local dir i=0 tok pitches beats dur f
    dir=$(mktemp -d "$WORK/line.XXXXXX")
    for tok in "$@"; do
        pitches=${tok%%:*}
        beats=${tok#*:}
        dur=$(awk -v b="$beats" -v s="$beat" 'BEGIN { printf "%.4f", b * s }')
        f=$(printf '%s/%04d.wav' "$dir" "$i")
        if [[ $pitches == r ]]; then
            sox -r "$rate" -c 1 -n "$f" trim 0 "$dur"
        else
            local -a ps spec=()
            IFS=+ read -ra ps <<<"$pitches"
            for p in "${ps[@]}"; do spec+=("$inst" "%$p"); done
            local env=(fade q 0.004 "$dur" 0.04)
            [[ $inst == sine ]] && env=(fade t 0.06 "$dur" 0.12)
            [[ $inst == triangle ]] && env=(fade q 0.01 "$dur" 0.15)
            sox -r "$rate" -c "${#ps[@]}" -n "$f" synth "$dur" "${spec[@]}" remix - "${env[@]}" \
                vol "$(awk -v v="$vol" -v n="${#ps[@]}" 'BEGIN { printf "%.3f", v / n }')"
        fi
        i=$((i + 1))
    done
    sox "$dir"/*.wav "$out"
}

# Mixes the rendered lines (each "VOLUME FILE") into a stereo piece with a little room around it.
#   mix_piece OUT FADE_OUT_SECONDS VOLUME FILE [VOLUME FILE]...
mix_piece() {
    local out=$1 fadeout=$2
    shift 2
    local -a ins=()
    # Scaled down so that the sum cannot clip; the level is set back at the end.
    while (($#)); do ins+=(-v "$(awk -v v="$1" 'BEGIN { print v * 0.4 }')" "$2"); shift 2; done
    sox -m "${ins[@]}" "$WORK/mix.wav"
    sox "$WORK/mix.wav" "$out" remix 1 1 gain -3 reverb 30 50 60 100 8 pad 0 0.8 gain -n -1.5 fade q 0.01 -0 "$fadeout"
}

make_tunes() {
    need sox lame
    mkdir -p "$TUNES"
    local r=44100 beat

    # jingle.mp3: a bright C major tune, eight bars at 143 bpm (about 14 s).
    beat=0.42
    render_line "$WORK/j_mel.wav" $r pluck $beat 0.9 \
        7:1 10:0.5 7:0.5 3:1 -2:1  5:1 2:0.5 5:0.5 10:2  12:1 10:0.5 7:0.5 3:1 7:1  8:1 7:0.5 5:0.5 3:2 \
        7:0.5 8:0.5 10:1 10:0.5 12:0.5 10:1  5:0.5 7:0.5 8:1 2:1 5:1  12:1 8:1 10:1 2:1  10:0.5 7:0.5 15:3
    render_line "$WORK/j_pad.wav" $r sine $beat 0.5 \
        -9+-5+-2:4 -10+-7+-2:4 -12+-9+-5:4 -12+-9+-4:4 -9+-5+-2:4 -10+-7+-2:4 -12+-9+-4:2 -10+-7+-2:2 -9+-5+-2:4
    render_line "$WORK/j_bass.wav" $r triangle $beat 0.8 \
        -21:2 -14:2 -26:2 -19:2 -24:2 -17:2 -28:2 -21:2 -21:2 -14:2 -26:2 -19:2 -28:2 -26:2 -21:4
    mix_piece "$WORK/jingle.wav" 1.0 1 "$WORK/j_mel.wav" 0.45 "$WORK/j_pad.wav" 0.6 "$WORK/j_bass.wav"

    # Intro.mp3: a calm A minor theme, ten bars at 100 bpm (about 25 s).
    beat=0.6
    render_line "$WORK/i_mel.wav" $r pluck $beat 0.9 \
        0:1 3:1 7:1 12:1  10:1.5 8:0.5 7:1 3:1  7:1 10:1 15:1.5 14:0.5  14:1 10:1 5:2 \
        15:1 14:0.5 12:0.5 7:1 12:1  12:1 10:0.5 8:0.5 3:2  2:1 5:1 10:1 8:1  7:1 -1:1 2:1 5:1 \
        3:1 2:0.5 3:0.5 7:1 0:1  0+7:4
    render_line "$WORK/i_pad.wav" $r sine $beat 0.5 \
        -12+-9+-5:4 -12+-9+-4:4 -9+-5+-2:4 -10+-7+-2:4 -12+-9+-5:4 -12+-9+-4:4 -10+-7+-2:4 -13+-10+-5:4 \
        -12+-9+-5:4 -12+-9+-5:4
    render_line "$WORK/i_bass.wav" $r triangle $beat 0.8 \
        -24:2 -12:2 -28:2 -16:2 -21:2 -9:2 -26:2 -14:2 -24:2 -12:2 -28:2 -16:2 -26:2 -14:2 -29:2 -17:2 \
        -24:2 -12:2 -24:4
    mix_piece "$WORK/Intro.wav" 2.0 1 "$WORK/i_mel.wav" 0.45 "$WORK/i_pad.wav" 0.6 "$WORK/i_bass.wav"

    # about.mp3: a little waltz in C, twelve bars (about 16 s).
    beat=0.42
    render_line "$WORK/a_mel.wav" $r pluck $beat 0.9 \
        -2:1 3:1 7:1  7:2 5:1  3:1 8:1 12:1  10:2 5:1  7:1 10:1 15:1  14:2 10:1 \
        12:1 10:1 8:1  5:3  3:1 7:1 12:1  12:1 10:1 8:1  5:1 8:1 2:1  3+7+10:3
    render_line "$WORK/a_bass.wav" $r triangle $beat 0.8 \
        -21:1 r:2 -24:1 r:2 -28:1 r:2 -26:1 r:2 -21:1 r:2 -29:1 r:2 -28:1 r:2 -26:1 r:2 \
        -24:1 r:2 -28:1 r:2 -26:1 r:2 -21:3
    render_line "$WORK/a_chd.wav" $r pluck $beat 0.5 \
        r:1 -9+-5+-2:1 -9+-5+-2:1  r:1 -12+-9+-5:1 -12+-9+-5:1  r:1 -12+-9+-4:1 -12+-9+-4:1 \
        r:1 -10+-7+-2:1 -10+-7+-2:1  r:1 -9+-5+-2:1 -9+-5+-2:1  r:1 -10+-5+-2:1 -10+-5+-2:1 \
        r:1 -12+-9+-4:1 -12+-9+-4:1  r:1 -10+-7+-2:1 -10+-7+-2:1  r:1 -12+-9+-5:1 -12+-9+-5:1 \
        r:1 -12+-9+-4:1 -12+-9+-4:1  r:1 -10+-7+-2:1 -10+-7+-2:1  r:3
    mix_piece "$WORK/about.wav" 1.5 1 "$WORK/a_mel.wav" 0.7 "$WORK/a_bass.wav" 0.45 "$WORK/a_chd.wav"

    local t
    for t in jingle Intro about; do
        lame --quiet -b 96 --resample 44.1 "$WORK/$t.wav" "$TUNES/$t.mp3"
    done
}

# ---- Demo resources ---------------------------------------------------------------------------------
# A resource is a header of our own followed by plain MPEG-1 layer III frames (lame, no tag frames).
# Header, little-endian:
#   0 "PVXA"   4 version (u16) = 1   6 header size (u16)   8 sample rate (u32)   12 channels (u16)
#   14 flags (u16) = 0   16 sample frames (u32)   20 payload bytes (u32)   24 label, NUL-padded to 4 bytes
le() { # VALUE BYTES: the value as little-endian bytes
    local v=$1 n=$2 i
    for ((i = 0; i < n; i++)); do printf '%b' "\\x$(printf %02x $(((v >> (8 * i)) & 255)))"; done
}

# Encodes $WORK/res.wav (16-bit, 32/44.1/48 kHz) and writes it behind a header as PalvexRES/NAME.
#   make_resource NAME LABEL KBPS
make_resource() {
    local name=$1 label=$2 kbps=$3
    local wav="$WORK/res.wav" mp3="$WORK/res.mp3" rate ch frames payload hsize
    rate=$(soxi -r "$wav")
    ch=$(soxi -c "$wav")
    frames=$(soxi -s "$wav")
    lame --quiet -t -b "$kbps" --resample "$(awk -v r="$rate" 'BEGIN { print r / 1000 }')" "$wav" "$mp3"
    payload=$(stat -c %s "$mp3")
    hsize=$(((24 + ${#label} + 1 + 3) / 4 * 4))
    {
        printf PVXA
        le 1 2; le "$hsize" 2; le "$rate" 4; le "$ch" 2; le 0 2; le "$frames" 4; le "$payload" 4
        printf '%s' "$label"
        le 0 $((hsize - 24 - ${#label}))
        cat "$mp3"
    } >"$RES/$name"
    # A stray 0xFF in the header could pass for a frame start; such a header would need another layout.
    if head -c "$hsize" "$RES/$name" | od -An -tx1 | grep -qw ff; then
        echo "make_assets: the header of $name holds 0xFF" >&2
        exit 1
    fi
}

# Renders synth effects into a mono $WORK/res.wav: RATE EFFECTS...
synth_wav() {
    local rate=$1
    shift
    sox -r "$rate" -c 1 -n -b 16 "$WORK/res.wav" "$@" gain -n -2
}

make_resources() {
    need sox lame soxi
    rm -rf "$RES"
    mkdir -p "$RES"

    # A short castle fanfare, stereo.
    render_line "$WORK/castle.wav" 44100 pluck 0.16 0.9 -9:1 -5:1 -2:1 3:2 -2:1 3:1 7:3 5:1 3:1 2:1 3:4 r:1
    sox "$WORK/castle.wav" -b 16 "$WORK/res.wav" remix 1 1 gain -6 reverb 30 gain -n -2
    make_resource "Thème du château.snr" "castle theme" 80

    # Night wind with a distant hooting.
    sox -r 44100 -c 1 -n "$WORK/wind.wav" synth 3 brownnoise lowpass 700 tremolo 0.4 60 vol 0.5
    sox -r 44100 -c 1 -n "$WORK/owl.wav" synth 0.35 sine 380:350 fade t 0.08 0.35 0.15 pad 0.6 0.3 repeat 1 vol 0.6
    sox -m "$WORK/wind.wav" "$WORK/owl.wav" -b 16 "$WORK/res.wav" trim 0 3 gain -n -2
    make_resource "ambience_forest_night_loop_with_distant_owls_01.sns" "forest at night" 56

    # A menu click and a rising blip, 48 kHz.
    synth_wav 48000 synth 0.03 square 1500 vol 0.5 fade q 0 0.03 0.02 pad 0 0.05 : synth 0.18 sine 660:1320 \
        fade q 0.01 0.18 0.08 pad 0 0.74
    make_resource "MENU_CLICK.SNR" "ui click" 64

    # The same name twice: a creaking door (.snr) and its slam (.sns).
    synth_wav 32000 synth 2 sawtooth 170:95 vol 0.5 tremolo 13 85 lowpass 1800 highpass 120 fade t 0.2 2 0.4
    make_resource "door_creak.snr" "door creak" 48
    sox -r 44100 -c 1 -n "$WORK/thump.wav" synth 0.5 sine 70:40 fade q 0 0.5 0.45
    sox -r 44100 -c 1 -n "$WORK/slam.wav" synth 0.25 brownnoise fade q 0 0.25 0.24 pad 0 0.25 vol 0.7
    sox -m "$WORK/thump.wav" "$WORK/slam.wav" -b 16 "$WORK/res.wav" pad 0 1 remix 1 1 gain -6 reverb 40 gain -n -2
    make_resource "door_creak.sns" "door slam" 64

    # A victory arpeggio, 48 kHz stereo.
    render_line "$WORK/win.wav" 48000 pluck 0.12 0.9 -9:1 -5:1 -2:1 3:1 -2:1 3:1 7:1 10:1 3+7+10+15:8 r:4
    sox "$WORK/win.wav" -b 16 "$WORK/res.wav" remix 1 1 gain -6 reverb 35 gain -n -2
    make_resource "victory_fanfare.sns" "fanfare" 96

    # Light rain, 32 kHz.
    synth_wav 32000 synth 2 pinknoise vol 0.5 highpass 1200 lowpass 6000 tremolo 7 30 fade t 0.3 2 0.5
    make_resource "rain_light.snr" "rain" 48
}

case "${1:-all}" in
all) make_artwork; make_icon; make_tunes; make_resources ;;
*) for what in "$@"; do "make_$what"; done ;;
esac
