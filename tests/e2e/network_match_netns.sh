#!/usr/bin/env bash
# A network match across network namespaces: a headless dedicated host and two headless
# clients (computer players), each on a machine of its own on one LAN, using the game's own
# ports, play whole rounds while nftables in the host's machine drops datagrams at random in
# both directions. Every round must end on every peer, each client must log one board check per
# round, the host's leave must end each client once, and every process must exit 0. Needs root
# and network namespaces; says why and exits 77 (skipped) where the machine does not allow them.
#
# usage: network_match_netns.sh <run dir with zarnok and data/> <scratch dir>
# NETNS_LOSSES (percent, blank separated; "0 5 20" unless set) picks the loss levels.
set -u
run_dir=$1
work=$2
rounds=2
losses=${NETNS_LOSSES:-0 5 20}
mkdir -p "$work"
cd "$work" || exit 1

skip() { echo "SKIP: $*"; exit 77; }
[ -x "$run_dir/zarnok" ] || { echo "FAIL: no program at $run_dir/zarnok"; exit 1; }
tag=zm$$
. "$(dirname "$0")/netns_probe.sh"
refusal=$(netns_refusal "$tag") || skip "$refusal"

namespaces=()
cleanup() {
  for ns in "${namespaces[@]}"; do
    for p in $(ip netns pids "$ns" 2>/dev/null); do kill -9 "$p" 2>/dev/null; done
  done
  wait 2>/dev/null
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; done
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
ns_add() { ip netns add "$1" || fail "cannot create namespace $1"; namespaces+=("$1"); ip -n "$1" link set lo up; }

# One LAN: a switch namespace with a bridge, and the host (10.8.0.1) and clients (.2, .3).
ns_add "${tag}sw"
ip -n "${tag}sw" link add br0 type bridge
ip -n "${tag}sw" link set br0 up
names=(host client1 client2)
for i in 1 2 3; do
  ns="${tag}m$i"
  ns_add "$ns"
  ip -n "$ns" link add eth0 type veth peer name p$i netns "${tag}sw"
  ip -n "${tag}sw" link set p$i master br0 up
  ip -n "$ns" addr add 10.8.0.$i/24 dev eth0
  ip -n "$ns" link set eth0 up
done
# The links take a moment to come up.
sleep 1
ip netns exec "${tag}m1" nft add table inet probe 2>/dev/null || skip "nftables does not work here"
ip netns exec "${tag}m1" nft delete table inet probe

results() { grep -c '^Round .* results (' "$1"; }

failed=0
for loss in $losses; do
  tagline="loss $loss %"
  ip netns exec "${tag}m1" nft delete table inet loss 2>/dev/null
  if [ "$loss" -gt 0 ]; then
    ip netns exec "${tag}m1" nft -f - <<NFT || fail "the loss rules were refused"
table inet loss {
  chain in { type filter hook input priority 0; policy accept; meta l4proto udp numgen random mod 100 < $loss drop; }
  chain out { type filter hook output priority 0; policy accept; meta l4proto udp numgen random mod 100 < $loss drop; }
}
NFT
  fi
  for n in "${names[@]}"; do
    rm -rf "loss$loss/$n"
    mkdir -p "loss$loss/$n"
    ln -s "$run_dir/data" "loss$loss/$n/data"
  done
  pids=()
  (cd "loss$loss/host" && exec ip netns exec "${tag}m1" timeout 300 "$run_dir/zarnok" --headless --host \
    --wait-for 2 --level classic --levels classic --slot1 AI --time-limit 1 --rounds $rounds \
    --quit-after $rounds >/dev/null 2>&1) &
  pids+=($!)
  sleep 0.5
  for i in 1 2; do
    (cd "loss$loss/client$i" && exec ip netns exec "${tag}m$((i + 1))" timeout 300 "$run_dir/zarnok" --headless \
      --join 10.8.0.1 --slot1 AI >/dev/null 2>&1) &
    pids+=($!)
  done
  problems=()
  for k in 0 1 2; do
    wait "${pids[$k]}"
    rc=$?
    [ "$rc" = 0 ] || problems+=("${names[$k]} ended with $rc")
  done
  host_rounds=$(results "loss$loss/host/system.log")
  echo "$tagline: host saw $host_rounds rounds end"
  [ "$host_rounds" = "$rounds" ] || problems+=("host ended $host_rounds rounds, not $rounds")
  for n in client1 client2; do
    log="loss$loss/$n/system.log"
    r=$(results "$log")
    in_step=$(grep -c '^board in step' "$log")
    out_of_step=$(grep -c '^board out of step' "$log")
    left=$(grep -c 'Command line match: the host is gone' "$log")
    echo "$tagline: $n saw $r rounds end, $in_step board checks in step, $out_of_step out of step, host left $left time(s)"
    grep '^board out of step' "$log" | sed 's/^/   /'
    [ "$r" = "$rounds" ] || problems+=("$n ended $r rounds, not $rounds")
    [ $((in_step + out_of_step)) = "$rounds" ] || problems+=("$n: $((in_step + out_of_step)) board checks for $rounds rounds")
    [ "$left" = 1 ] || problems+=("$n saw the host leave $left times")
  done
  for p in "${problems[@]}"; do
    echo "$tagline: $p"
    failed=1
  done
done
[ "$failed" = 0 ] || fail "see above"
echo "network match across namespaces: every round ended on every peer"
