#!/usr/bin/env bash
# A single-node Slurm on this machine, for the cluster tests: munged, slurmctld and slurmd run as
# root on localhost from Debian's packages, with their key, sockets, state, spool, pid and log
# files in one temporary folder, so nothing of a system Slurm or munge is touched.
#
#   scripts/slurm-local.sh start   prints the folder; clients need SLURM_CONF=<folder>/slurm.conf
#   scripts/slurm-local.sh env     prints "export SLURM_CONF=..." for eval
#   scripts/slurm-local.sh stop    ends exactly the daemons that start started, removes the folder
#
# The folder is $PELMORA_SLURM_DIR (default /tmp/pelmora-slurm). No cgroups are needed: processes
# are tracked by parent id (proctrack/linuxproc) and tasks are not confined (task/none).
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${PELMORA_SLURM_DIR:-/tmp/pelmora-slurm}
conf=$dir/slurm.conf

die() { echo "slurm-local.sh: $*" >&2; exit 1; }

stop_pidfile() {
  local pidfile=$1 pid
  [[ -s $pidfile ]] || return 0
  pid=$(cat "$pidfile")
  if kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$pidfile"
}

stop() {
  [[ -d $dir ]] || return 0
  stop_pidfile "$dir/slurmd.pid"
  stop_pidfile "$dir/slurmctld.pid"
  stop_pidfile "$dir/munged.pid"
  rm -rf "$dir"
}

write_conf() {
  local host cpus memory
  host=$(hostname -s)
  cpus=$(nproc)
  # Jobs that ask for memory (--mem-per-cpu) need the node's memory, in MB, a little kept back.
  memory=$(awk '/^MemTotal:/ { print int($2 / 1024 * 0.9) }' /proc/meminfo)
  cat >"$conf" <<EOF
ClusterName=pelmora
SlurmctldHost=$host(127.0.0.1)
SlurmUser=root
SlurmdUser=root
SlurmctldPort=${PELMORA_SLURM_PORT:-16817}
SlurmdPort=$(( ${PELMORA_SLURM_PORT:-16817} + 1 ))
AuthType=auth/munge
AuthInfo=socket=$dir/munge.socket
CredType=cred/munge
StateSaveLocation=$dir/state
SlurmdSpoolDir=$dir/spool
SlurmctldPidFile=$dir/slurmctld.pid
SlurmdPidFile=$dir/slurmd.pid
SlurmctldLogFile=$dir/slurmctld.log
SlurmdLogFile=$dir/slurmd.log
ProctrackType=proctrack/linuxproc
TaskPlugin=task/none
SelectType=select/cons_tres
SelectTypeParameters=CR_Core
JobAcctGatherType=jobacct_gather/none
AccountingStorageType=accounting_storage/none
MpiDefault=none
ReturnToService=2
SchedulerType=sched/backfill
InactiveLimit=0
KillWait=5
MinJobAge=300
NodeName=$host NodeAddr=127.0.0.1 CPUs=$cpus RealMemory=$memory State=UNKNOWN
PartitionName=local Nodes=$host Default=YES MaxTime=INFINITE State=UP
EOF
}

start() {
  [[ $(id -u) -eq 0 ]] || die "the daemons run as root; start this script as root"
  scripts/setup.sh slurm
  if [[ -s $dir/slurmctld.pid ]] && kill -0 "$(cat "$dir/slurmctld.pid")" 2>/dev/null; then
    die "already running in $dir (stop it first)"
  fi
  stop
  mkdir -p "$dir/state" "$dir/spool"
  chmod 700 "$dir"
  # munge refuses keys and folders that others can read or write.
  mungekey --create --keyfile="$dir/munge.key" --force >/dev/null
  chmod 400 "$dir/munge.key"
  munged --force --key-file="$dir/munge.key" --socket="$dir/munge.socket" \
    --pid-file="$dir/munged.pid" --log-file="$dir/munged.log" --seed-file="$dir/munged.seed"
  write_conf
  slurmctld -f "$conf"
  slurmd -f "$conf"
  export SLURM_CONF=$conf
  local state=""
  for _ in $(seq 300); do
    state=$(sinfo -h -o '%T' 2>/dev/null | head -n 1 || true)
    [[ $state == idle ]] && break
    sleep 0.1
  done
  if [[ $state != idle ]]; then
    echo "slurm-local.sh: the node did not become idle (state '${state}'); logs:" >&2
    tail -n 20 "$dir"/slurmctld.log "$dir"/slurmd.log >&2 || true
    stop
    exit 1
  fi
  echo "$dir"
}

case "${1:-}" in
  start) start ;;
  stop) stop ;;
  env) echo "export SLURM_CONF=$conf" ;;
  *) echo "usage: scripts/slurm-local.sh start|stop|env" >&2; exit 2 ;;
esac
