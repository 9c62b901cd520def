#!/bin/bash
# A one-brick GlusterFS volume for the cluster tests: the server (glusterd and the brick) in a
# network namespace of its own, and two FUSE clients in two more, so the two mounts are two
# machines as far as locks and caches go. Every name carries the run's id, so runs at once
# never meet; glusterd keeps its state under the run's folder, and every daemon is ended by its
# pid. No step waits without a bound: a tear-down must end even when a client or the server
# hangs.
#   gluster_volume.sh up DIR ID     mounts the volume at DIR/client1 and DIR/client2
#   gluster_volume.sh mount DIR N   one more mount, DIR/clientN, through client namespace 1
#   gluster_volume.sh down DIR      ends the clients, unmounts, stops the server, removes the
#                                   namespaces
#   gluster_volume.sh sweep ROOT    takes down what runs killed before their tear-down left in
#                                   ROOT/lintel-cluster-*/volume (their test process is gone)
set -u
command=$1
dir=$2

# Up to $1 tenths of a second for the rest of the line to succeed.
within() {
  local tenths=$1
  shift
  for _ in $(seq 1 "$tenths"); do "$@" && return 0; sleep 0.1; done
  "$@"
}

mounted() { grep -q " $1 .* - fuse.glusterfs " /proc/self/mountinfo; }

# The root of a GlusterFS mount is inode 1 once its client has reached the brick.
answers() { [ "$(timeout 5 stat -c %i "$1" 2>/dev/null)" = 1 ]; }

alive() { [ -n "$1" ] && kill -0 "$1" 2>/dev/null; }
gone() { ! alive "$1"; }

# Whether process $1 is one of this volume's daemons (each names a file under DIR), not another
# that has its pid since.
ours() { tr '\0' ' ' <"/proc/$1/cmdline" 2>/dev/null | grep -qF "$dir/"; }

# Ends the process named by pid file $1: asked first, killed when it has not ended within 5 s.
end_by_pid_file() {
  local pid
  [ -f "$1" ] || return 0
  pid=$(cat "$1" 2>/dev/null)
  alive "$pid" && ours "$pid" || return 0
  kill -TERM "$pid" 2>/dev/null
  within 50 gone "$pid" && return 0
  kill -KILL "$pid" 2>/dev/null
  within 50 gone "$pid"
}

# Client N's FUSE daemon for the volume at DIR/clientN, its traffic in namespace $2 through the
# server's address $3; back once the mount answers (bounded).
mount_client() {
  local n=$1 namespace=$2 server=$3 volume
  volume=$(cat "$dir/volume")
  mkdir -p "$dir/client$n"
  echo "$dir/client$n" >>"$dir/mounts"
  nsenter --net=/run/netns/"$namespace" glusterfs --process-name fuse \
    --volfile-server="$server" --volfile-id=/"$volume" --log-file="$dir/log/client$n.log" \
    --pid-file="$dir/run/client$n.pid" "$dir/client$n" || return 1
  within 300 mounted "$dir/client$n" && within 300 answers "$dir/client$n"
}

up() {
  local id=$1
  set -e
  mkdir -p "$dir"/{state,run,log,brick,client1,client2}
  local server=lsrv$id client1=lc1$id client2=lc2$id
  echo "$server $client1 $client2" >"$dir/names"
  echo "$id" >"$dir/owner"
  ip netns add "$server"
  ip netns add "$client1"
  ip netns add "$client2"
  ip link add la$id type veth peer name lb$id
  ip link add lc$id type veth peer name ld$id
  ip link set la$id netns "$server"
  ip link set lc$id netns "$server"
  ip link set lb$id netns "$client1"
  ip link set ld$id netns "$client2"
  ip -n "$server" addr add 10.231.1.1/24 dev la$id
  ip -n "$server" addr add 10.231.2.1/24 dev lc$id
  ip -n "$client1" addr add 10.231.1.2/24 dev lb$id
  ip -n "$client2" addr add 10.231.2.2/24 dev ld$id
  for ns in "$server" "$client1" "$client2"; do ip -n "$ns" link set lo up; done
  ip -n "$server" link set la$id up
  ip -n "$server" link set lc$id up
  ip -n "$client1" link set lb$id up
  ip -n "$client2" link set ld$id up
  # The brick is named by the server's first address, which client 2 reaches through its own.
  ip -n "$client2" route add 10.231.1.0/24 via 10.231.2.1
  # A small brick, so a full server disk is quick to make.
  mount -t tmpfs -o size=48m "lintel-brick-$id" "$dir/brick"
  cat >"$dir/glusterd.vol" <<VOL
volume management
    type mgmt/glusterd
    option working-directory $dir/state
    option run-directory $dir/run
    option glusterd-sockfile $dir/glusterd.socket
    option transport-type socket
    option ping-timeout 0
    option event-threads 1
end-volume
VOL
  nsenter --net=/run/netns/"$server" glusterd -f "$dir/glusterd.vol" -p "$dir/glusterd.pid" \
    -l "$dir/log/glusterd.log"
  local cli=(timeout 60 gluster --glusterd-sock="$dir/glusterd.socket" --mode=script)
  within 300 "${cli[@]}" volume list >/dev/null 2>&1
  "${cli[@]}" volume create lv$id 10.231.1.1:"$dir/brick/data" force >/dev/null
  echo "lv$id" >"$dir/volume"
  "${cli[@]}" volume start lv$id >/dev/null
  set +e
  mount_client 1 "$client1" 10.231.1.1 && mount_client 2 "$client2" 10.231.2.1
}

more() {
  local n=$1 client1
  read -r _ client1 _ <"$dir/names"
  mount_client "$n" "$client1" 10.231.1.1
}

down() {
  local pidfile point
  # The clients first, by pid: with its daemon gone a mount answers at once (not connected),
  # so nothing below can hang on it, and no process stays blocked in it.
  for pidfile in "$dir"/run/client*.pid; do end_by_pid_file "$pidfile"; done
  if [ -f "$dir/mounts" ]; then
    tac "$dir/mounts" | while read -r point; do
      # -c: the path is not looked up (a look-up is a request to the file system).
      if grep -q " $point " /proc/self/mountinfo; then timeout 20 umount -l -c "$point"; fi
    done
  fi
  for pidfile in "$dir"/run/vols/*/*.pid "$dir/glusterd.pid"; do end_by_pid_file "$pidfile"; done
  if [ -f "$dir/names" ]; then
    for ns in $(cat "$dir/names"); do ip netns del "$ns" 2>/dev/null; done
  fi
  # The brick's tmpfs last, once its server is gone.
  if grep -q " $dir/brick " /proc/self/mountinfo; then timeout 20 umount -l -c "$dir/brick"; fi
  rm -f "$dir/mounts"
  return 0
}

# Runs of which only the folder is left: their owner (the test process) is gone.
sweep() {
  local volume owner
  for volume in "$dir"/lintel-cluster-*/volume; do
    [ -f "$volume/owner" ] || continue
    owner=$(cat "$volume/owner")
    alive "$owner" && continue
    "$0" down "$volume"
    rm -rf --one-file-system "${volume%/volume}"
  done
  return 0
}

case $command in
  up) up "$3" ;;
  mount) more "$3" ;;
  down) down ;;
  sweep) sweep ;;
esac
