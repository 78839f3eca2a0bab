#!/usr/bin/env bash
# LAN search and NAT punch-through between network namespaces: three machines on one LAN
# (two hosts answering one search give two entries, one host answering every query ten times
# gives one), then a host and a client each behind its own masquerading router with the master
# server between them (the client joins through the list, the host punches through its NAT,
# the two connect and exchange a message), then the reachability probe behind a NAT and on the
# open side. Needs root and network namespaces; says why and
# exits 77 (skipped) where the machine does not allow them.
set -u
probe=$1
master=$2
work=$3
mkdir -p "$work"
cd "$work" || exit 1

skip() { echo "SKIP: $*"; exit 77; }
tag=zd$$
. "$(dirname "$0")/netns_probe.sh"
refusal=$(netns_refusal "$tag") || skip "$refusal"

namespaces=()
pids=()
cleanup() {
  for ns in "${namespaces[@]}"; do
    for p in $(ip netns pids "$ns" 2>/dev/null); do kill "$p" 2>/dev/null; done
  done
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
  wait 2>/dev/null
  for ns in "${namespaces[@]}"; do ip netns del "$ns" 2>/dev/null; rm -rf "/etc/netns/$ns"; done
}
trap cleanup EXIT
fail() { echo "FAIL: $*"; exit 1; }
# Ends what runs in the LAN machines (only this run's processes live in its namespaces).
stop_lan() {
  for i in 1 2 3; do
    for p in $(ip netns pids "${tag}l$i" 2>/dev/null); do kill "$p" 2>/dev/null; done
  done
  wait "${pids[@]}" 2>/dev/null
  pids=()
}
ns_add() { ip netns add "$1" || fail "cannot create namespace $1"; namespaces+=("$1"); ip -n "$1" link set lo up; }

# Each LAN machine has a host name of its own. The first one's hosts file is the form stock
# Debian and Ubuntu write (the name on 127.0.1.1), the others' name their LAN address; either
# way a host must announce the address the searcher reaches it at.
lan_machine() { # name index
  local ns=$1 i=$2
  ns_add "$ns"
  mkdir -p "/etc/netns/$ns"
  if [ "$i" = 1 ]; then
    printf '127.0.0.1\tlocalhost\n127.0.1.1\tzarnok-lan%s\n\n::1     localhost ip6-localhost ip6-loopback\n' "$i"
  else
    printf '127.0.0.1 localhost\n10.9.0.%s zarnok-lan%s\n' "$i" "$i"
  fi > "/etc/netns/$ns/hosts"
  ip -n "$ns" link add eth0 type veth peer name p$i netns "${tag}sw"
  ip -n "${tag}sw" link set p$i master br0 up
  ip -n "$ns" addr add 10.9.0.$i/24 dev eth0
  ip -n "$ns" link set eth0 up
  ip -n "$ns" route add default dev eth0
}
on_lan() { # index command...
  local i=$1; shift
  ip netns exec "${tag}l$i" unshare --uts sh -c "hostname zarnok-lan$i && exec \"\$@\"" sh "$@"
}

ns_add "${tag}sw"
ip -n "${tag}sw" link add br0 type bridge
ip -n "${tag}sw" link set br0 up
for i in 1 2 3; do lan_machine "${tag}l$i" $i; done

echo "LAN: two hosts, one search"
on_lan 1 "$probe" lan-host Alpha 2 30 > lan1.out 2>&1 & pids+=($!)
on_lan 2 "$probe" lan-host Beta 4 30 > lan2.out 2>&1 & pids+=($!)
# The hosts answer for as long as they run; the search's ten rounds give them time to start.
sleep 1
on_lan 3 "$probe" lan-search > search2.out 2>&1 || fail "search failed: $(cat search2.out)"
cat search2.out
grep -qx "servers: 2" search2.out || fail "two hosts did not give two entries"
grep -qx "10.9.0.1 2 Alpha" search2.out || fail "no entry for Alpha"
grep -qx "10.9.0.2 4 Beta" search2.out || fail "no entry for Beta"
stop_lan

echo "LAN: one host answering every query ten times"
on_lan 1 "$probe" lan-host Alpha 1 30 > lan1b.out 2>&1 & pids+=($!)
sleep 1
on_lan 3 "$probe" lan-search > search1.out 2>&1 || fail "search failed: $(cat search1.out)"
cat search1.out
grep -qx "servers: 1" search1.out || fail "one host gave more than one entry"
stop_lan

echo "Internet: host and client behind their own NATs"
pub=${tag}pub
ns_add "$pub"
# A bridge takes the lowest address of its ports unless it has one of its own: a machine added
# later would change it under the routers' neighbour caches, and their packets would go astray.
ip -n "$pub" link add br0 address 02:00:5e:00:53:01 type bridge
ip -n "$pub" addr add 198.51.100.1/24 dev br0
ip -n "$pub" link set br0 up
nat_site() { # letter publicIndex lanNet
  local x=$1 pubi=$2 net=$3
  ns_add "${tag}n$x"
  ns_add "${tag}h$x"
  ip -n "${tag}n$x" link add wan type veth peer name w$x netns "$pub"
  ip -n "$pub" link set w$x master br0 up
  ip -n "${tag}n$x" addr add 198.51.100.$pubi/24 dev wan
  ip -n "${tag}n$x" link set wan up
  ip -n "${tag}n$x" link add lan type veth peer name eth0 netns "${tag}h$x"
  ip -n "${tag}n$x" addr add 10.$net.0.1/24 dev lan
  ip -n "${tag}n$x" link set lan up
  ip -n "${tag}h$x" addr add 10.$net.0.2/24 dev eth0
  ip -n "${tag}h$x" link set eth0 up
  ip -n "${tag}h$x" route add default via 10.$net.0.1
  ip netns exec "${tag}n$x" sysctl -qw net.ipv4.ip_forward=1
  # Masquerade outgoing traffic and let in only what answers it: the NAT a home router has.
  # Unsolicited datagrams are dropped on arrival, so they leave no connection-tracking entry
  # that would make the host's later punch-through leave from another port.
  ip netns exec "${tag}n$x" nft add table ip probe 2>/dev/null || skip "nftables does not work here"
  ip netns exec "${tag}n$x" nft delete table ip probe
  ip netns exec "${tag}n$x" nft -f - <<NFT || fail "the NAT rules were refused"
table ip nat {
  chain post { type nat hook postrouting priority 100; oifname "wan" masquerade; }
}
table ip filter {
  chain pass { type filter hook forward priority 0; policy drop; ct state established,related accept; iifname "lan" accept; }
  chain in { type filter hook input priority 0; policy accept; iifname "wan" ct state new drop; }
}
NFT
}
nat_site a 2 1
nat_site b 3 2

ip netns exec "$pub" "$master" --port 8080 --bind 198.51.100.1 --sqlite "$work/master-$tag.sqlite" \
  > master.out 2>&1 & pids+=($!)
for _ in $(seq 50); do grep -q listening master.out 2>/dev/null && break; sleep 0.1; done
grep -q listening master.out || fail "master server did not start: $(cat master.out)"

ip netns exec "${tag}ha" "$probe" net-host 198.51.100.1 8080 "Behind NAT" 45 > host.out 2>&1 & hostpid=$!
sleep 1.5
ip netns exec "${tag}hb" "$probe" net-join 198.51.100.1 8080 > join.out 2>&1
joined=$?
wait $hostpid
hosted=$?
echo "--- host"; cat host.out; echo "--- client"; cat join.out; echo "--- master server"; cat master.out
[ $joined = 0 ] || fail "the client did not get through"
[ $hosted = 0 ] || fail "the host did not hear the client"
grep -q "Attempting to punch through NAT for connecting client: 198.51.100.3" host.out ||
  fail "the host made no punch-through attempt"
grep -q "join: The master server lists no game" join.out && fail "empty list"

echo "Internet: can players reach me?"
# Behind its router the master server's datagram is dropped; a machine on the open side gets it.
ns_add "${tag}o"
ip -n "${tag}o" link add eth0 type veth peer name wo netns "$pub"
ip -n "$pub" link set wo master br0 up
ip -n "${tag}o" addr add 198.51.100.4/24 dev eth0
ip -n "${tag}o" link set eth0 up
sleep 0.5
# A loaded machine can lose the connection's first packets past the client's 5 s: a request that
# never reached the master server is asked once more.
reach() {
  ip netns exec "$1" "$probe" reach 198.51.100.1 8080 6464 > "$2" 2>&1
  if grep -q "Failed to connect" "$2"; then
    sleep 1
    ip netns exec "$1" "$probe" reach 198.51.100.1 8080 6464 > "$2" 2>&1
  fi
}
reach "${tag}ha" reach_nat.out
cat reach_nat.out
grep -q "reach: Not reachable directly: players will join through the master server's punch-through; forwarding UDP port 6464 makes joining faster" reach_nat.out ||
  fail "the host behind its NAT was not told it cannot be reached directly"
reach "${tag}o" reach_open.out
cat reach_open.out
grep -qx "reach: Reachable from the internet on UDP port 6464" reach_open.out ||
  fail "the host on the open side was not told it is reachable"
grep -q "198.51.100.2 \"GET /zarnok/REVUdididAdovav/server.php?operation=probe&port=6464\" 200" master.out ||
  fail "the master server did not log the probe to the NAT's address: $(tail -3 master.out)"
rm -f "$work/master-$tag.sqlite"
echo "PASS"
