#!/bin/sh
# Reads every wave file the writer tests left in the folder ($1) with sox,
# natively: the format must be 48000 Hz, 2 channels, 16 bits, and sox's
# decoded samples must equal the raw data written beside each file.
set -u
cd "$1" || exit 1
status=0
for raw in *.raw; do
  wav=${raw%.raw}.wav
  format="$(sox --i -r "$wav")-$(sox --i -c "$wav")-$(sox --i -b "$wav")"
  if [ "$format" != 48000-2-16 ] || ! sox "$wav" -t raw - | cmp -s - "$raw"; then
    echo "sox disagrees on $wav ($format)"
    status=1
  fi
done
exit $status
