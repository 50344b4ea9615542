#!/bin/bash
# How the cross build runs its Windows programs (CMAKE_CROSSCOMPILING_EMULATOR): under wine, with the
# carriage returns that the Windows C runtime adds to every line of standard output taken out again, so
# CTest reads GoogleTest's test lists and results as it does on Linux. The program's exit code is kept.
#   wine-run.sh <wine64> <program.exe> [arguments...]
set -o pipefail
wine=$1
shift
"$wine" "$@" | tr -d '\r'
