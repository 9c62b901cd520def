#!/bin/bash
# A one-brick GlusterFS volume for the cluster tests: the server (glusterd and the brick) in a
# network namespace of its own, and two FUSE clients in two more, so the two mounts are two
# machines as far as locks and caches go. Every name carries the run's id, so runs at once
# never meet; glusterd keeps its state under the run's folder and is ended by its pid.
#   gluster_volume.sh up DIR ID     mounts the volume at DIR/client1 and DIR/client2
#   gluster_volume.sh mount DIR N   one more mount, DIR/clientN, through client namespace 1
#   gluster_volume.sh down DIR      unmounts, stops the daemons, removes the namespaces
set -u
command=$1
dir=$2

up() {
  local id=$1
  set -e
  mkdir -p "$dir"/{state,run,log,brick,client1,client2}
  local server=lsrv$id client1=lc1$id client2=lc2$id
  echo "$server $client1 $client2" >"$dir/names"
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
  echo "$dir/brick" >"$dir/mounts"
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
  local cli=(gluster --glusterd-sock="$dir/glusterd.socket" --mode=script)
  for _ in $(seq 1 100); do "${cli[@]}" volume list >/dev/null 2>&1 && break; sleep 0.1; done
  "${cli[@]}" volume create lv$id 10.231.1.1:"$dir/brick/data" force >/dev/null
  "${cli[@]}" volume start lv$id >/dev/null
  echo "lv$id" >"$dir/volume"
  # The mounts stay in this mount namespace; only the FUSE clients' traffic is in theirs.
  nsenter --net=/run/netns/"$client1" mount -t glusterfs -o log-file="$dir/log/client1.log" \
    10.231.1.1:/lv$id "$dir/client1"
  echo "$dir/client1" >>"$dir/mounts"
  nsenter --net=/run/netns/"$client2" mount -t glusterfs -o log-file="$dir/log/client2.log" \
    10.231.2.1:/lv$id "$dir/client2"
  echo "$dir/client2" >>"$dir/mounts"
}

more() {
  local n=$1
  local names client1 volume
  read -r _ client1 _ <"$dir/names"
  volume=$(cat "$dir/volume")
  mkdir -p "$dir/client$n"
  nsenter --net=/run/netns/"$client1" mount -t glusterfs -o log-file="$dir/log/client$n.log" \
    10.231.1.1:/"$volume" "$dir/client$n"
  echo "$dir/client$n" >>"$dir/mounts"
}

down() {
  if [ -f "$dir/mounts" ]; then
    tac "$dir/mounts" | while read -r point; do
      umount "$point" 2>/dev/null || umount -l "$point" 2>/dev/null
    done
  fi
  local pidfile
  for pidfile in "$dir"/run/vols/*/*.pid "$dir/glusterd.pid"; do
    [ -f "$pidfile" ] && kill "$(cat "$pidfile")" 2>/dev/null
  done
  if [ -f "$dir/names" ]; then
    for ns in $(cat "$dir/names"); do ip netns del "$ns" 2>/dev/null; done
  fi
  # The brick's tmpfs last, once its server is gone.
  sleep 0.5
  umount "$dir/brick" 2>/dev/null || umount -l "$dir/brick" 2>/dev/null
  return 0
}

case $command in
  up) up "$3" ;;
  mount) more "$3" ;;
  down) down ;;
esac
