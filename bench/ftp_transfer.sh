#!/usr/bin/env bash
# 50 MB download and upload on loopback through the FTP control, beside curl doing the same transfers
# against the same vsftpd in the same run. Needs root (vsftpd drops to the ftp user).
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
# An existing Release build may be named in QUORVEX_BENCH_BUILD; benchmarks are switched on in it.
build="${QUORVEX_BENCH_BUILD:-$root/build/bench}"
if [ -f "$build/CMakeCache.txt" ]; then
  cmake -S "$root" -B "$build" -DQUORVEX_BENCH=ON >/dev/null
else
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON -DQUORVEX_TESTS=OFF >/dev/null
fi
cmake --build "$build" -j2 --target bench_ftp_transfer

work=$(mktemp -d)
trap 'kill "$server" 2>/dev/null || true; rm -rf "$work"' EXIT
mkdir -p "$work/root/incoming" "$work/empty" "$work/local"
chmod 755 "$work" "$work/root" "$work/empty"
chown ftp "$work/root/incoming"
head -c 52428800 /dev/urandom > "$work/root/big.bin"
chmod 644 "$work/root/big.bin"
port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1",0)); print(s.getsockname()[1])')
cat > "$work/vsftpd.conf" <<CONF
listen=YES
listen_ipv6=NO
listen_address=127.0.0.1
listen_port=$port
background=NO
anonymous_enable=YES
no_anon_password=YES
anon_root=$work/root
local_enable=NO
write_enable=YES
anon_upload_enable=YES
anon_other_write_enable=YES
anon_umask=022
secure_chroot_dir=$work/empty
seccomp_sandbox=NO
xferlog_enable=NO
CONF
/usr/sbin/vsftpd "$work/vsftpd.conf" &
server=$!
sleep 0.5

for round in 1 2 3; do
  echo "--- round $round"
  echo "curl:"
  /usr/bin/time -f "  curl download peak RSS %M KiB" curl -s -o "$work/local/curl.bin" \
    -w "  curl download %{size_download} B in %{time_total} s = %{speed_download} B/s\n" "ftp://127.0.0.1:$port/big.bin"
  /usr/bin/time -f "  curl upload peak RSS %M KiB" curl -s -T "$work/local/curl.bin" \
    -w "  curl upload %{size_upload} B in %{time_total} s = %{speed_upload} B/s\n" "ftp://127.0.0.1:$port/incoming/curl$round.bin"
  echo "control:"
  "$build/bench/bench_ftp_transfer" "127.0.0.1:$port" /big.bin "$work/local/ours.bin" "/incoming/ours$round.bin"
  cmp "$work/root/big.bin" "$work/local/ours.bin"
  cmp "$work/root/big.bin" "$work/root/incoming/ours$round.bin"
done
