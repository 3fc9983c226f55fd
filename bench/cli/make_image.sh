#!/usr/bin/env bash
# Writes an Intel HEX file of BYTES bytes of varied data from address 0
# (16-byte records, then the end record). Usage: make_image.sh BYTES OUT
set -euo pipefail
awk -v total="$1" 'BEGIN {
  for (at = 0; at < total; at += 16) {
    n = (total - at < 16) ? total - at : 16
    sum = n + int(at / 256) + at % 256
    line = sprintf(":%02X%04X00", n, at)
    for (i = 0; i < n; i++) { b = (at + i) * 7 % 251; line = line sprintf("%02X", b); sum += b }
    printf "%s%02X\n", line, (256 - sum % 256) % 256
  }
  print ":00000001FF"
}' >"$2"
