# SPDX-FileCopyrightText: 2026 Quorvel developers
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
#
# Sourced by the session scripts (session.sh, wayland-session.sh) and by the steps that run
# inside a session: processes, waiting with deadlines, the session bus, and the life of a
# session's services (started in order, stopped in reverse when the script ends or is
# signalled, then the script's own teardown).
#
# A script that starts services sets before the first one:
#   say_as    the name in front of its messages (default "session")
#   logs      the directory of its services' logs
#   log_glob  the logs whose last lines fail shows (default *.log)
# and defines session_teardown, run once the services are stopped.

# A closed stdin (some CI runners) would make every later '<&0' fail.
{ : <&0; } 2>/dev/null || exec </dev/null

timeout_s=${QUORVEL_SESSION_TIMEOUT:-30} # seconds to wait for each service

say() { echo "${say_as:-session}: $*" >&2; }

# --- Processes ----------------------------------------------------------------------------

# A zombie counts as gone: its parent may not be us, and it will not go away by signal.
alive() {
  local stat
  read -r stat 2>/dev/null <"/proc/$1/stat" || return 1
  stat=${stat##*) }
  [ "${stat:0:1}" != Z ]
}

# Terminates the given pids, then kills whatever is still there after a deadline.
stop_pids() {
  local p left deadline
  [ $# -gt 0 ] || return 0
  kill -TERM "$@" 2>/dev/null
  deadline=$((SECONDS + 5))
  while :; do
    left=()
    for p in "$@"; do alive "$p" && left+=("$p"); done
    [ ${#left[@]} -eq 0 ] && return 0
    [ $SECONDS -ge $deadline ] && break
    sleep 0.05
  done
  kill -KILL "${left[@]}" 2>/dev/null
}

# --- Waiting ------------------------------------------------------------------------------

# poll SECONDS PID CMD...: runs CMD (quietly) until it succeeds (0), SECONDS pass (1), or
# the process PID (0: none) is gone (2).
poll() {
  local deadline=$((SECONDS + $1)) pid=$2
  shift 2
  until "$@" >/dev/null 2>&1; do
    [ "$pid" != 0 ] && ! alive "$pid" && return 2
    [ $SECONDS -ge $deadline ] && return 1
    sleep 0.05
  done
}

# wait_until SECONDS CMD...: polls CMD until it succeeds; fails once SECONDS passed.
wait_until() {
  local seconds=$1
  shift
  poll "$seconds" 0 "$@"
}

# wait_for DESCRIPTION PID CMD...: polls CMD until it succeeds; fails the session when the
# deadline passes or the service PID (0: none) dies first.
wait_for() {
  local what=$1 pid=$2 status=0
  shift 2
  poll "$timeout_s" "$pid" "$@" || status=$?
  case $status in
    0) ;;
    2) fail "$what: the process exited" ;;
    *) fail "$what: not ready after ${timeout_s}s" ;;
  esac
}

# --- The session bus ----------------------------------------------------------------------

bus_call() {
  gdbus call --session --timeout 5 --dest org.freedesktop.DBus --object-path /org/freedesktop/DBus \
    --method "org.freedesktop.DBus.$1" "${@:2}"
}
has_owner() { bus_call NameHasOwner "$1" | grep -q true; }
owner_pid() { bus_call GetConnectionUnixProcessID "$1" 2>/dev/null | sed -n 's/^(uint32 \([0-9]*\),)$/\1/p'; }

# bus_activation_env NAME=VALUE...: what the bus puts in the environment of the programs it
# starts on demand from now on.
bus_activation_env() {
  local dict="" v
  for v in "$@"; do dict+="'${v%%=*}': '${v#*=}', "; done
  bus_call UpdateActivationEnvironment "{${dict%, }}" >/dev/null
}

# --- A session's services -----------------------------------------------------------------

pids=()    # the services in start order; stopped in reverse
cmd_pid=   # the session's command while it runs
cleaned=0

# start_service LOG CMD...: starts CMD in the background as one of the session's services, with
# no stdin and its output in $logs/LOG; its pid is in $service_pid.
start_service() {
  local log=$1
  shift
  "$@" </dev/null >"$logs/$log" 2>&1 &
  service_pid=$!
  pids+=("$service_pid")
}

fail() {
  say "$*"
  local f
  for f in "$logs"/${log_glob:-*.log}; do
    [ -s "$f" ] || continue
    echo "--- $(basename "$f") (last lines)" >&2
    tail -n 15 "$f" >&2
  done
  exit 1
}

# Stops the command, then the services in reverse order, then runs session_teardown.
session_cleanup() {
  [ $cleaned = 1 ] && return
  cleaned=1
  set +e
  local i
  [ -n "$cmd_pid" ] && alive "$cmd_pid" && stop_pids "$cmd_pid"
  for ((i = ${#pids[@]} - 1; i >= 0; i--)); do
    alive "${pids[i]}" && stop_pids "${pids[i]}"
    wait "${pids[i]}" 2>/dev/null
  done
  session_teardown
}

session_on_signal() {
  local sig=$1 code=$2
  trap - EXIT INT TERM HUP
  [ -n "$cmd_pid" ] && alive "$cmd_pid" && kill "-$sig" "$cmd_pid" 2>/dev/null
  session_cleanup
  exit "$code"
}

# From here on the session is torn down however the script ends.
session_traps() {
  trap session_cleanup EXIT
  trap 'session_on_signal INT 130' INT
  trap 'session_on_signal TERM 143' TERM
  trap 'session_on_signal HUP 129' HUP
}

# run_session_command CMD...: runs CMD inside the session and exits with its status. CMD
# runs in the background so that a signal reaches the trap at once; the explicit stdin
# keeps it interactive, and env restores the SIGINT/SIGQUIT handling that bash turns off
# for background jobs.
run_session_command() {
  local status
  env --default-signal=INT,QUIT "$@" <&0 &
  cmd_pid=$!
  wait "$cmd_pid"
  status=$?
  cmd_pid=
  exit "$status"
}
