#!/usr/bin/env bash
# Shows that a model cannot draw from a generator the process shares: the
# draws of RefusedDraw.cpp all compile as ordinary code, and with
# ORB_NO_SHARED_GENERATORS (how the tests compile the models) only the one
# from the streams it is handed does.
#
#   refused-draws.sh <c++ compiler> <toolkit source folder>
set -u
cxx=$1
toolkit=$2
fixture="$(cd "$(dirname "$0")" && pwd)/RefusedDraw.cpp"
nbVariant=$(grep -c '^#if !defined(DRAW)' "$fixture")
log=$(mktemp)
trap 'rm -f "$log"' EXIT
compiles() {
  "$cxx" -std=c++17 -fsyntax-only -I"$toolkit" "$@" "$fixture" 2> "$log"
}
if ! compiles; then
  echo "the draws do not compile as ordinary code:"
  cat "$log"
  exit 1
fi
status=0
for variant in $(seq 0 $((nbVariant - 1))); do
  if compiles -DORB_NO_SHARED_GENERATORS -DDRAW="$variant"; then
    if [ "$variant" != 0 ]; then
      echo "draw $variant compiles without the shared generators"
      status=1
    fi
  elif [ "$variant" = 0 ]; then
    echo "the draw from the handed streams does not compile without the shared generators:"
    cat "$log"
    status=1
  fi
done
[ "$status" = 0 ] && echo "$((nbVariant - 1)) draws from a shared or own generator refused, the draw from the streams accepted"
exit $status
