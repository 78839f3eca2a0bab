# Sourced by the namespace tests: netns_refusal TAG prints why this machine cannot run them (and
# returns 1), trying in two scratch namespaces every kind of step the tests take: namespaces,
# running a command inside one (which remounts / and fails inside a chroot), bridges, veth
# pairs between namespaces, forwarding, nftables, a per-namespace hosts file and host name.
netns_refusal() {
  local x=${1}px y=${1}py why=""
  [ "$(id -u)" = 0 ] || { echo "network namespaces need root"; return 1; }
  command -v ip >/dev/null || { echo "no ip command (iproute2)"; return 1; }
  command -v nft >/dev/null || { echo "no nft command (nftables)"; return 1; }
  command -v unshare >/dev/null || { echo "no unshare command"; return 1; }
  ip netns add "$x" 2>/dev/null || { echo "this machine does not allow network namespaces"; return 1; }
  if ! ip netns add "$y" 2>/dev/null; then
    why="a second network namespace is refused"
  elif ! out=$(ip netns exec "$x" true 2>&1); then
    why="commands cannot run inside a namespace (ip netns exec: ${out//$'\n'/ })"
  elif ! ip -n "$x" link set lo up 2>/dev/null || ! ip -n "$x" link add br0 type bridge 2>/dev/null; then
    why="bridges are refused in a namespace"
  elif ! ip -n "$x" link add v0 type veth peer name v1 netns "$y" 2>/dev/null; then
    why="veth pairs between namespaces are refused"
  elif ! ip netns exec "$x" sysctl -qw net.ipv4.ip_forward=1 2>/dev/null; then
    why="forwarding cannot be switched on in a namespace (no /proc/sys?)"
  elif ! ip netns exec "$x" nft add table ip probe 2>/dev/null; then
    why="nftables does not work here"
  elif ! mkdir -p "/etc/netns/$x" 2>/dev/null || ! echo "10.0.0.1 zarnok-probe" > "/etc/netns/$x/hosts" ||
       ! ip netns exec "$x" grep -q zarnok-probe /etc/hosts 2>/dev/null; then
    why="a namespace cannot have a hosts file of its own (/etc/netns)"
  elif ! ip netns exec "$x" unshare --uts sh -c "hostname zarnok-probe" 2>/dev/null; then
    why="a namespace cannot have a host name of its own (unshare --uts)"
  fi
  ip netns del "$y" 2>/dev/null
  ip netns del "$x" 2>/dev/null
  rm -rf "/etc/netns/$x"
  [ -z "$why" ] && return 0
  echo "$why"
  return 1
}
