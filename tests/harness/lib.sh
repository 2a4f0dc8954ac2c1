# shellcheck shell=bash
# Shared by desktop-start.sh and desktop-stop.sh; sourced, not run.
# RIG_DIR holds one rig's state: pids, env, logs, bus socket, configs.
RIG_DIR=${RIG_DIR:-${TMPDIR:-/tmp}/desktop-rig-$(id -u)}
RIG_PIDS=$RIG_DIR/pids # lines: "<name> <pid> <starttime>", in start order
export RIG_ENV=$RIG_DIR/env

rig_log() { printf 'desktop-rig: %s\n' "$*" >&2; }

# Start time of a pid in clock ticks since boot (field 22 of /proc/PID/stat).
# Together with the pid it names one process, even after the pid is reused.
rig_starttime() {
  local stat rest
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  rest=${stat##*) }
  # shellcheck disable=SC2086
  set -- $rest
  printf '%s\n' "${20}"
}

# True while the process recorded as "<pid> <starttime>" is still that process
# and has not exited. An exited daemon stays a zombie until init reaps it (the
# rig's daemons outlive start.sh, so init is their parent), which can take seconds.
rig_same_process() {
  local stat rest
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  rest=${stat##*) }
  # shellcheck disable=SC2086
  set -- "$2" $rest
  [ "$2" != Z ] && [ "$2" != X ] && [ "${21}" = "$1" ]
}

rig_record() { # name pid
  local st
  st=$(rig_starttime "$2") || { rig_log "$1 (pid $2) died at once; see $RIG_DIR/logs/$1.log"; return 1; }
  printf '%s %s %s\n' "$1" "$2" "$st" >>"$RIG_PIDS"
}

# Wait until "$@" succeeds, up to RIG_TIMEOUT seconds.
rig_wait() {
  local what=$1 deadline
  shift
  deadline=$((SECONDS + ${RIG_TIMEOUT:-15}))
  until "$@" >/dev/null 2>&1; do
    if [ "$SECONDS" -ge "$deadline" ]; then
      rig_log "timed out waiting for $what"
      return 1
    fi
    sleep 0.05
  done
}
