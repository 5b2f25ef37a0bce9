#!/bin/sh
# Reads the plain audio recording that the recorder test left in $1 with
# sox: one channel of 48 kHz floats, 9600 points, and two sample values.
set -eu
f=$1/recorder.wav
fail() { echo "sox check: $*" >&2; exit 1; }
info=$(sox -V3 -t wav "$f" -n 2>&1) || fail "sox cannot read $f: $info"
field() { printf '%s\n' "$info" | sed -n "s/^$1 *: *//p" | head -1; }
[ "$(field Channels)" = 1 ] || fail "channels '$(field Channels)'"
[ "$(field 'Sample Rate')" = 48000 ] || fail "rate '$(field 'Sample Rate')'"
[ "$(field 'Sample Encoding')" = "32-bit Floating Point PCM" ] || fail "encoding '$(field 'Sample Encoding')'"
points=$(printf '%s\n' "$info" | sed -n 's/^Duration.*= \([0-9]*\) samples.*/\1/p' | head -1)
[ "$points" = 9600 ] || fail "points '$points'"
value() { sox -t wav "$f" -t dat - 2>/dev/null | awk -v row="$1" '!/^;/ { if (n++ == row) { print $2; exit } }'; }
near() { awk -v g="$1" -v e="$2" 'BEGIN { d = g - e; if (d < 0) d = -d; exit !(g != "" && d < 1e-6) }' || fail "sample $3: '$1', expected $2"; }
near "$(value 0)" -0.78125 0
near "$(value 4999)" 0.7734375 4999
echo "sox check: recorder.wav reads as recorded"
