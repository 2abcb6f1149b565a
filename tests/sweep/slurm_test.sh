#!/usr/bin/env bash
# A real single-node Slurm on this machine: munged, slurmctld and slurmd on localhost with all
# their state in a temporary folder. A small sweep goes in as a job array, its parts are
# collected, and the summary must equal the same sweep run locally (wall times aside). The array's
# folder has a name that a shell or sbatch would read as more than a name; so have the folders
# whose scripts sbatch --test-only checks.
#
#   tests/sweep/slurm_test.sh DORV_SWEEP SOURCE_DIR
#
# Exit 0 on success, 77 when Slurm cannot be brought up here (not root, packages missing).
set -euo pipefail

sweep=$1
source_dir=$2
say() { echo "slurm_test: $*" >&2; }

if [ "$(id -u)" -ne 0 ]; then say "skipped: the daemons need root"; exit 77; fi
for cmd in munged slurmctld slurmd sbatch squeue sinfo scancel runuser; do
  if ! command -v "$cmd" >/dev/null && [ ! -x "/usr/sbin/$cmd" ]; then
    say "skipped: $cmd is not installed (scripts/dorv.sh installs it)"; exit 77
  fi
done
PATH=$PATH:/usr/sbin

tmp=$(mktemp -d /tmp/dorv-slurm-XXXXXX)
chmod 755 "$tmp"
export SLURM_CONF=$tmp/slurm.conf
job=
# A blank, a file name pattern, quotes, and commands a shell would run.
cluster=$tmp/'my sweep 100%j $(touch PWNED-dollar) `touch PWNED-backtick` "q" it'"'"'s %%A'

stop_pid_file() {
  local file=$1
  [ -s "$file" ] || return 0
  local pid
  pid=$(cat "$file")
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 100); do kill -0 "$pid" 2>/dev/null || return 0; sleep 0.1; done
  kill -9 "$pid" 2>/dev/null || true
}

cleanup() {
  local status=$?
  if [ -n "$job" ]; then timeout 10 scancel "$job" 2>/dev/null || true; fi
  stop_pid_file "$tmp/slurmd.pid"
  stop_pid_file "$tmp/slurmctld.pid"
  stop_pid_file "$tmp/munge/munged.pid"
  if [ "$status" -ne 0 ] && [ "$status" -ne 77 ]; then
    for log in "$tmp"/slurmctld.log "$tmp"/slurmd.log "$tmp"/munge/munged.log \
               "$cluster"/parts/slurm-*.out; do
      [ -f "$log" ] && { echo "---- $log"; tail -n 20 "$log"; } >&2
    done
  fi
  rm -rf "$tmp"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

# --- munge, with its socket, PID and seed in the folder --------------------------------------
mkdir -p "$tmp/munge"
chown munge:munge "$tmp/munge"
chmod 755 "$tmp/munge"
runuser -u munge -- munged --socket="$tmp/munge/socket" --pid-file="$tmp/munge/munged.pid" \
  --log-file="$tmp/munge/munged.log" --seed-file="$tmp/munge/munged.seed"
for _ in $(seq 50); do [ -S "$tmp/munge/socket" ] && break; sleep 0.1; done
[ -S "$tmp/munge/socket" ] || { say "munged did not start"; exit 1; }

# --- Slurm, configured in the folder; two free ports of its own ------------------------------
read -r port1 port2 < <(python3 -c '
import socket
s = [socket.socket() for _ in range(2)]
for x in s: x.bind(("127.0.0.1", 0))
print(*[x.getsockname()[1] for x in s])')
mkdir -p "$tmp/state" "$tmp/spool"
cat > "$SLURM_CONF" <<EOF
ClusterName=dorvtest
SlurmctldHost=localhost(127.0.0.1)
SlurmctldPort=$port1
SlurmdPort=$port2
SlurmUser=root
SlurmdUser=root
AuthType=auth/munge
AuthInfo=socket=$tmp/munge/socket
CredType=cred/munge
StateSaveLocation=$tmp/state
SlurmdSpoolDir=$tmp/spool
SlurmctldPidFile=$tmp/slurmctld.pid
SlurmdPidFile=$tmp/slurmd.pid
SlurmctldLogFile=$tmp/slurmctld.log
SlurmdLogFile=$tmp/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
AccountingStorageType=accounting_storage/none
JobCompType=jobcomp/filetxt
JobCompLoc=$tmp/jobcomp.txt
SchedulerParameters=batch_sched_delay=0
SlurmdParameters=config_overrides
SelectType=select/cons_tres
SelectTypeParameters=CR_CPU
ReturnToService=2
MpiDefault=none
NodeName=localhost NodeAddr=127.0.0.1 CPUs=8 State=UNKNOWN
PartitionName=test Nodes=localhost Default=YES MaxTime=INFINITE State=UP
EOF
slurmctld
slurmd -N localhost
up=
for _ in $(seq 60); do
  state=$(timeout 3 sinfo -h -n localhost -o %T 2>/dev/null || true)
  case "$state" in idle*|mix*|alloc*) up=1; break ;; esac
  sleep 0.5
done
[ -n "$up" ] || { say "the node did not come up (state '${state:-none}')"; exit 1; }

# --- the sweep: short, strongly driven cases on the example slope ----------------------------
cp "$source_dir/examples/slope.bed" "$tmp/slope.bed"
printf '"0","100","10","%s"\r\n"5","0.5","100","1600"\r\n"0.005","21","0.0004","0.5"\r\n".","0.1","1000",#TRUE#\r\n' \
  "$tmp/slope.bed" > "$tmp/base.prm"
args=(--param "$tmp/base.prm" --vary TauY=50:500:7 --vary Nodes=21,31 --vary rheology=hb,bilinear
      --quiet)

# Every hostile name is a script sbatch takes; a line break is refused before anything is written.
mkdir "$tmp/names"
for name in 'my sweep' 'run 100%j' "it's \"q\"" '$(touch PWNED-1)' '`touch PWNED-2`' \
            'a;touch PWNED-3 #' '100%% %A_%a'; do
  "$sweep" "${args[@]}" --out-dir "$tmp/names/$name" --slurm --chunk 5
  (cd "$tmp/names" && sbatch --test-only "$tmp/names/$name/sweep.sbatch" 2>/dev/null) ||
    { say "sbatch --test-only refused the script for the folder '$name'"; exit 1; }
done
for name in "line"$'\n'"touch PWNED-4" 'back\slash'; do
  status=0
  "$sweep" "${args[@]}" --out-dir "$tmp/names/$name" --slurm 2>/dev/null || status=$?
  [ "$status" = 2 ] || { say "the folder '$name' gave $status, not 2"; exit 1; }
  [ ! -e "$tmp/names/$name" ] || { say "the refused folder '$name' was made"; exit 1; }
done

# Every form of time the command takes, with a partition and an account, is one sbatch takes.
for time in 30 30:15 1:30:00 2-12 2-12:30 2-12:30:15; do
  "$sweep" "${args[@]}" --out-dir "$tmp/times/$time" --slurm --chunk 5 --slurm-time "$time" \
    --slurm-partition test --slurm-account dorv_1 --slurm-cpus 2
  (cd "$tmp" && sbatch --test-only "$tmp/times/$time/sweep.sbatch" 2>/dev/null) ||
    { say "sbatch --test-only refused the script of --slurm-time $time"; exit 1; }
done

# The array: two CPUs a task, each task running its chunk two cases at a time.
"$sweep" "${args[@]}" --out-dir "$cluster" --slurm --chunk 5 --slurm-cpus 2 --slurm-time 10 \
  --slurm-partition test
grep -qx '#SBATCH --cpus-per-task=2' "$cluster/sweep.sbatch" ||
  { say "the script asks for no two CPUs a task"; exit 1; }
[ -f "$cluster/sweep.sbatch" ] && [ -f "$cluster/cases.csv" ]
tasks=$(sed -n 's/^#SBATCH --array=1-//p' "$cluster/sweep.sbatch")
[ "$tasks" = 6 ] || { say "expected 6 array tasks of 5 of the 28 cases, the script has '$tasks'"; exit 1; }

job=$(cd "$tmp" && DORV_SWEEP=$sweep sbatch --parsable "$cluster/sweep.sbatch")
job=${job%%;*}
say "submitted array job $job ($tasks tasks)"
deadline=$((SECONDS + 240))
while [ -n "$(timeout 5 squeue -h -j "$job" -o %i 2>/dev/null || echo busy)" ]; do
  ((SECONDS < deadline)) || { say "the array did not finish in time"; exit 1; }
  sleep 1
done
# Success is told by the command's own markers, one per finished task, each telling of the rows
# its part holds.
for k in $(seq "$tasks"); do
  [ -f "$cluster/parts/part-$k.done" ] || { say "array task $k left no marker"; exit 1; }
  rows=$(($(wc -l < "$cluster/parts/part-$k.csv") - 2))
  [ "$(head -n 1 "$cluster/parts/part-$k.done")" = "part $k: $rows cases" ] ||
    { say "the marker of part $k tells of other rows than its $rows"; exit 1; }
done
if [ -n "$(find "$cluster/parts" -name '*.tmp')" ]; then
  say "tasks left files of their own: $(find "$cluster/parts" -name '*.tmp')"; exit 1
fi
job=
# The tasks' output went where the script named it, the name taken literally.
n_out=$(find "$cluster/parts" -name 'slurm-*_*.out' | wc -l)
[ "$n_out" = "$tasks" ] || { say "expected $tasks task outputs in the folder, found $n_out"; exit 1; }
if [ -n "$(find "$tmp" -name 'PWNED*')" ]; then
  say "a command in a folder's name was run: $(find "$tmp" -name 'PWNED*')"; exit 1
fi

"$sweep" --collect "$cluster" >/dev/null
"$sweep" "${args[@]}" --out-dir "$tmp/local" >/dev/null

# Equal row for row, the wall time (the column before the scheme's) aside.
strip() { sed -E 's/,[0-9]+\.[0-9]{3},(classic|implicit),/,\1,/' "$1"; }
if ! diff <(strip "$cluster/summary.csv") <(strip "$tmp/local/summary.csv") >&2; then
  say "the collected summary differs from the local one"; exit 1
fi
rows=$(($(wc -l < "$tmp/local/summary.csv") - 1))
[ "$rows" = 28 ] || { say "expected 28 rows, found $rows"; exit 1; }
say "28 cases through a 6-task array of two CPUs a task equal the local sweep"
