#!/usr/bin/env bash
# A scan of ports 1-65535 of a loopback with five open ports, timed as whole processes from launch to
# the end of the scan: the port scanner window (`bench_portscanner --scan-once`, which starts the
# window, scans and quits when the scan has ended) beside `nmap -sT -T5 -n` on the same namespace,
# interleaved, ROUNDS rounds (default 10): wall, processor time (wait4, not rounded) and their ratios.
#
# Like for like: the open ports accept and close at once (a scanner that waits for a greeting has
# nothing to wait for; LISTENERS=silent keeps them open and quiet instead); nmap is given the ports the
# window tries (the window steps over port 19) and the source address 127.0.0.2, so that it never
# connects a socket to itself. Runs in a network namespace of its own (needs root); installs nmap for
# this comparison when it is missing.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
rounds=${ROUNDS:-10}
listeners_kind=${LISTENERS:-closing}

if ! command -v nmap >/dev/null; then
    apt-get install -y --no-install-recommends nmap >/dev/null
fi
bench_build bench_portscanner

ns="qvxscan$$"
listeners=""
trap '[ -n "$listeners" ] && kill "$listeners" 2>/dev/null; ip netns del "$ns" 2>/dev/null || true' EXIT
ip netns add "$ns"
ip -n "$ns" link set lo up
ip netns exec "$ns" /usr/bin/python3 -c '
import select, socket, sys
closing = sys.argv[1] == "closing"
listening = []
for port in (22, 80, 443, 5432, 8080):
    s = socket.socket()
    s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    s.bind(("127.0.0.1", port))
    s.listen(128)
    listening.append(s)
held = []
while True:
    for s in select.select(listening, [], [])[0]:
        peer, _ = s.accept()
        if closing:
            peer.close()
        else:
            held.append(peer)
' "$listeners_kind" &
listeners=$!
sleep 1

echo "== ports 1-65535 of 127.0.0.1, five open ports that ${listeners_kind/closing/close at once}"
QT_QPA_PLATFORM=offscreen ip netns exec "$ns" "$root/bench/rounds.py" "$rounds" \
    "quorvex=$build/bench/bench_portscanner --scan-once 127.0.0.1" \
    "nmap=nmap -sT -p1-18,20-65535 -T5 -n -S 127.0.0.2 -e lo -oG /dev/null 127.0.0.1"
