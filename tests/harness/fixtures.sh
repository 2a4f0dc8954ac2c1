# shellcheck shell=bash
# The development server and a private home for scripts (tools/trial.sh, tools/bench/*.sh,
# with-home.sh); the C++ tests have the same in DevServerProcess and TempHome. Sourced, not run.

# corva_home_make DIR: empties DIR and makes a home in it: home, data, config, cache and state.
# The agent's own folder is DIR/data/CorvaAgent.
corva_home_make() {
  rm -rf "$1"
  mkdir -p "$1/home" "$1/data" "$1/config" "$1/cache" "$1/state"
}

# corva_home_env DIR: sets CORVA_HOME_ENV to the variables of the home in DIR, for env(1):
# HOME and the XDG data, config, cache and state folders.
corva_home_env() {
  CORVA_HOME_ENV=(HOME="$1/home" XDG_DATA_HOME="$1/data" XDG_CONFIG_HOME="$1/config"
                  XDG_CACHE_HOME="$1/cache" XDG_STATE_HOME="$1/state")
}

# corva_home_exec DIR COMMAND [ARGS...]: becomes COMMAND with the home in DIR. It replaces the
# shell that runs it: call it as a background job (its pid is then $!) or from a script that
# has nothing left to do.
corva_home_exec() {
  corva_home_env "$1"
  shift
  exec env "${CORVA_HOME_ENV[@]}" "$@"
}

# corva_devserver_start SERVER DIR EMAIL PASSWORD PASSCODE EMPLOYEE ITERATIONS [ARGS...]
# Starts the development server SERVER on a free port of 127.0.0.1 with one account, the
# organisation's passcode (none when empty) and ITERATIONS rounds for both key derivations;
# its accounts file, database and log (server.log) go to DIR. Sets CORVA_DEVSERVER_PID and
# CORVA_DEVSERVER_URL; fails (with the log on standard error) when it does not come up.
corva_devserver_start() {
  local server=$1 dir=$2 email=$3 password=$4 passcode=$5 employee=$6 iterations=$7
  shift 7
  mkdir -p "$dir"
  /usr/bin/python3 - "$dir/accounts.json" "$email" "$password" "$passcode" "$employee" \
    "$iterations" <<'PY'
import json, sys
path, email, password, passcode, employee, iterations = sys.argv[1:]
accounts = {"accounts": [{"email": email, "password": password, "employee_name": employee}],
            "pbkdf2_iterations": int(iterations), "passcode_iterations": int(iterations)}
if passcode:
    accounts["passcode"] = passcode
with open(path, "w") as f:
    json.dump(accounts, f)
PY
  "$server" --port 0 --accounts "$dir/accounts.json" --db "$dir/server.sqlite" "$@" \
    >"$dir/server.log" 2>&1 &
  CORVA_DEVSERVER_PID=$!
  CORVA_DEVSERVER_URL=
  local _
  for _ in $(seq 200); do
    CORVA_DEVSERVER_URL=$(sed -n 's/^listening on //p' "$dir/server.log" | head -1)
    [ -n "$CORVA_DEVSERVER_URL" ] && return 0
    kill -0 "$CORVA_DEVSERVER_PID" 2>/dev/null || break
    sleep 0.05
  done
  echo "corva-devserver did not start: $(cat "$dir/server.log")" >&2
  return 1
}
