#!/usr/bin/env bash
# Makes the tone samples in packaging/sounds: the communicator's signalling
# tones, synthesised with sox (not a build dependency; install it to remake
# them). Mono, 8 kHz, 16-bit PCM, a few hundred milliseconds each; no
# dither, so the files come out the same on every run.
# Usage: tools/make-tones.sh [OUTPUT-FOLDER]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
out="${1:-$root/packaging/sounds}"
command -v sox >/dev/null || { echo "make-tones.sh: sox is needed" >&2; exit 1; }
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# piece SECONDS FREQ [FREQ2]: a tone (two frequencies mixed, as a DTMF pair)
# with 5 ms fades; FREQ 0 is silence. Prints the piece's file name.
piece() {
  local f
  f="$(mktemp "$work/pieceXXXXXX.wav")"
  if [ "$2" = 0 ]; then
    sox -D -n -r 8000 -c 1 -b 16 "$f" trim 0 "$1"
  elif [ $# -ge 3 ]; then
    sox -D -n -r 8000 -c 1 -b 16 "$f" synth "$1" sine "$2" sine mix "$3" vol 0.7 fade t 0.005 "$1" 0.005
  else
    sox -D -n -r 8000 -c 1 -b 16 "$f" synth "$1" sine "$2" vol 0.5 fade t 0.005 "$1" 0.005
  fi
  echo "$f"
}

# tone NAME PIECE...: the pieces one after another.
tone() {
  local name="$1"
  shift
  sox -D "$@" -r 8000 -c 1 -b 16 "$out/$name"
}

tone Pickup1.WAV "$(piece 0.15 440)" "$(piece 0.15 880)"                    # rising: line taken
tone Pickup2.WAV "$(piece 0.2 697 1209)" "$(piece 0.05 0)" "$(piece 0.2 697 1209)" # DTMF 1, twice
tone Hangup1.WAV "$(piece 0.15 880)" "$(piece 0.15 440)"                    # falling: line dropped
tone Hangup2.WAV "$(piece 0.3 941 1477)"                                   # DTMF #
tone Confirm.WAV "$(piece 0.3 1000)"
tone Error.WAV "$(piece 0.08 400)" "$(piece 0.06 0)" "$(piece 0.08 400)" "$(piece 0.06 0)" "$(piece 0.08 400)"
tone Tick.WAV "$(piece 0.04 1000)" "$(piece 0.16 0)"
tone Entertoprogram.WAV "$(piece 0.15 941 1209)" "$(piece 0.05 0)" "$(piece 0.15 941 1477)" # DTMF * then #
tone Lock.WAV "$(piece 0.1 1200)" "$(piece 0.1 0)" "$(piece 0.1 1200)"
tone Programing.WAV "$(piece 0.075 600)" "$(piece 0.075 800)" "$(piece 0.075 600)" "$(piece 0.075 800)"
tone Start.WAV "$(piece 0.1 523)" "$(piece 0.1 659)" "$(piece 0.1 784)"      # ascending
tone Emptymemory.WAV "$(piece 0.2 300)" "$(piece 0.1 0)" "$(piece 0.2 300)"
tone Allert.WAV "$(piece 0.1 784)" "$(piece 0.1 659)" "$(piece 0.1 523)"     # descending: end of conversation
