#!/usr/bin/env bash
# Runs a command on a virtual X server of its own: injected input, grabs, focus and selections then
# belong to that command alone, so programs that drive the X server's input can run side by side.
# Xvfb picks a free display itself (-displayfd), without races between launchers started together.
# Without Xvfb the command runs on the current DISPLAY.
# Usage: own-x-server.sh command [args...]
# ORU_X_SCREEN sets the screen (default 1600x1200x24, CI's), e.g. 1280x1024x24 for a smaller one.
set -u

case "${1:-}" in
  -h | --help)
    echo "usage: scripts/own-x-server.sh COMMAND [ARGUMENT ...]   runs the command on a virtual X server of its own"
    echo "  ORU_X_SCREEN   the server's screen, WIDTHxHEIGHTxDEPTH (default 1600x1200x24)"
    exit 0 ;;
  -*)
    echo "own-x-server.sh: unknown option $1" >&2
    echo "usage: scripts/own-x-server.sh COMMAND [ARGUMENT ...]" >&2
    exit 2 ;;
esac
if [ $# -eq 0 ]; then
  echo "own-x-server.sh: no COMMAND given" >&2
  echo "usage: scripts/own-x-server.sh COMMAND [ARGUMENT ...]" >&2
  exit 2
fi

if ! command -v Xvfb >/dev/null 2>&1; then
  exec "$@"
fi

dir=$(mktemp -d "${TMPDIR:-/tmp}/oru-x.XXXXXX") || exit 1
mkfifo "$dir/display" || { rm -rf "$dir"; exit 1; }

xvfb=""
child=""
cleanup() {
  [ -n "$child" ] && kill "$child" 2>/dev/null
  if [ -n "$xvfb" ]; then
    kill "$xvfb" 2>/dev/null
    wait "$xvfb" 2>/dev/null
  fi
  rm -rf "$dir"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

# -noreset: a test that closes its last connection finds the server as it left it, as on a shared
# server that other clients keep alive.
screen=${ORU_X_SCREEN:-1600x1200x24}
if ! [[ $screen =~ ^[0-9]+x[0-9]+x[0-9]+$ ]]; then
  echo "own-x-server.sh: ORU_X_SCREEN must be WIDTHxHEIGHTxDEPTH, not $screen" >&2
  exit 2
fi
Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp -noreset 3>"$dir/display" >"$dir/log" 2>&1 &
xvfb=$!
# The number arrives once the server accepts connections; end of file when it failed to start.
number=""
read -r -t 120 number <"$dir/display" || true
if [ -z "$number" ]; then
  echo "own-x-server.sh: Xvfb did not start:" >&2
  cat "$dir/log" >&2
  exit 1
fi

# In the background, so that a TERM from the test driver reaches the command and the server at once.
DISPLAY=":$number" "$@" &
child=$!
wait "$child"
status=$?
child=""
exit "$status"
