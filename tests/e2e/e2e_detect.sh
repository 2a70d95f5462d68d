#!/usr/bin/env bash
# Runs the real detection program, as an installer would, and reads what it leaves: the exit
# code, the log, the registry and the settings file next to the program.
#   e2e_detect.sh PROGRAM WORK-FOLDER [WINE]
# With WINE the program is the Windows build, run under Wine in the prefix of $WINEPREFIX. Where
# $QV_REAL_PROXIES names the folder of real_proxies.sh, routes through its SOCKS 5 proxies are
# tried too.
set -uo pipefail
program=$1 work=$2 wine=${3:-}

failures=0
fail() { echo "FAILED: $*" >&2; failures=$((failures + 1)); }
expect_eq() { [ "$2" = "$3" ] || fail "$1: expected '$2', got '$3'"; }

rm -rf "$work" && mkdir -p "$work/bin" "$work/cwd"
cp "$program" "$work/bin/"
exe="$work/bin/$(basename "$program")"
unset http_proxy https_proxy all_proxy HTTP_PROXY HTTPS_PROXY ALL_PROXY
export QV_REGISTRY_DIR="$work/registry"

key='Software\Quorvane\Connection'

# reg_value RECORD NAME: the text of a value of the per-user key, or "<absent>".
reg_value() {
  local record=$1 name=$2
  if [ -n "$wine" ]; then
    local out
    out=$("$wine" reg query "HKCU\\$key\\$record" /v "$name" 2>/dev/null | tr -d '\r' |
      N="$name" awk '$1 == ENVIRON["N"] && $2 == "REG_SZ" { sub(/^[^R]*REG_SZ[ \t]*/, ""); print; found = 1 }
                     END { if (!found) print "<absent>" }')
    echo "$out"
  else
    local folder="$QV_REGISTRY_DIR/HKEY_CURRENT_USER/Software/Quorvane/Connection/${record//\\//}"
    N="$name" awk '$1 == ENVIRON["N"] { v = $3; sub(/%00$/, "", v); print v; found = 1 }
                   END { if (!found) print "<absent>" }' "$folder/.values" 2>/dev/null ||
      echo "<absent>"
  fi
}

reg_set() { # RECORD NAME VALUE
  if [ -n "$wine" ]; then
    "$wine" reg add "HKCU\\$key\\$1" /v "$2" /t REG_SZ /d "$3" /f >/dev/null 2>&1
  else
    local folder="$QV_REGISTRY_DIR/HKEY_CURRENT_USER/Software/Quorvane/Connection/${1//\\//}"
    mkdir -p "$folder" && printf '%s 1 %s%%00\n' "$2" "$3" >>"$folder/.values"
  fi
}

reg_clear() {
  if [ -n "$wine" ]; then
    "$wine" reg delete 'HKCU\Software\Quorvane' /f >/dev/null 2>&1
  else
    rm -rf "$QV_REGISTRY_DIR"
  fi
  rm -f "$work/bin/qvproxy.ini" "$work/cwd/qvproxydetect.log"
}

ini_value() { # SECTION NAME
  # Names go through the environment: awk -v would read the backslash in them as an escape.
  S="[$1]" N="$2" awk '{ sub(/\r$/, "") } /^\[/ { in_s = ($0 == ENVIRON["S"]) }
    in_s && index($0, ENVIRON["N"] "=") == 1 { print substr($0, length(ENVIRON["N"]) + 2); found = 1 }
    END { if (!found) print "<absent>" }' "$work/bin/qvproxy.ini" 2>/dev/null || echo "<absent>"
}

run() { # ARGS...: runs the program in its own current folder; sets $status and $log
  if [ -n "$wine" ]; then
    (cd "$work/cwd" && timeout 120 "$wine" "$exe" "$@")
  else
    (cd "$work/cwd" && timeout 120 "$exe" "$@")
  fi
  status=$?
  log=$(tr -d '\r' <"$work/cwd/qvproxydetect.log" 2>/dev/null | sed 's/^[^>]*>//')
}

# A target that accepts connections, and a port where nothing listens.
perl -MIO::Socket::INET -e '
  my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 50,
                                ReuseAddr => 1) or die;
  open(my $f, ">", $ARGV[0]) or die; print $f $s->sockport; close $f;
  while (my $c = $s->accept) { close $c }' "$work/target.port" </dev/null >/dev/null 2>&1 &
listener=$!
trap 'kill $listener 2>/dev/null' EXIT
for _ in $(seq 1 100); do [ -s "$work/target.port" ] && break; sleep 0.1; done
open_port=$(cat "$work/target.port")
closed_port=$(perl -MIO::Socket::INET -e \
  'print IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 1)->sockport')

echo "case a: the direct route is open"
reg_clear
run 127.0.0.1 "$open_port"
expect_eq "exit code" 0 "$status"
expect_eq "first line" "log started" "$(sed -n 1p <<<"$log")"
expect_eq "second line" "CmdLine: 127.0.0.1 $open_port" "$(sed -n 2p <<<"$log")"
expect_eq "third line" "PROXY: No Manual settings" "$(sed -n 3p <<<"$log")"
expect_eq "fourth line" "PROXY: No LastGood setting" "$(sed -n 4p <<<"$log")"
expect_eq "last line" "PROXY DETECTED OK" "$(tail -n 1 <<<"$log")"
grep -q "^PROXY: \[0\] \[127.0.0.1:$open_port\] \[OK:0\] \[[0-9]*ms\]$" <<<"$log" ||
  fail "no OK line for the direct attempt"
expect_eq "registry Detected\\0000 method" 0 "$(reg_value 'Detected\0000' ProxyMethod)"
expect_eq "registry Detected\\0000 address" 127.0.0.1 "$(reg_value 'Detected\0000' Address)"
expect_eq "registry Detected\\0000 port" "$open_port" "$(reg_value 'Detected\0000' Port)"
expect_eq "registry Detected\\0000 proxy host" "<absent>" "$(reg_value 'Detected\0000' ProxyHost)"
expect_eq "file Detected\\0000 method" 0 "$(ini_value 'Detected\0000' ProxyMethod)"
expect_eq "file Detected\\0000 port" "$open_port" "$(ini_value 'Detected\0000' Port)"
expect_eq "no LastGood written" "<absent>" "$(reg_value LastGood ProxyMethod)"

echo "case c: a LastGood record for another target is stale"
reg_clear
reg_set LastGood ProxyMethod 0
reg_set LastGood Address other.example
reg_set LastGood Port 443
printf '[LastGood]\r\nProxyMethod=0\r\nAddress=other.example\r\nPort=443\r\n' >"$work/bin/qvproxy.ini"
run "127.0.0.1:$open_port"
expect_eq "exit code" 0 "$status"
grep -qx "PROXY: LastGood setting is stale" <<<"$log" || fail "no stale line"
expect_eq "registry LastGood" "<absent>" "$(reg_value LastGood ProxyMethod)"
expect_eq "file LastGood" "<absent>" "$(ini_value LastGood ProxyMethod)"

echo "case d: nothing is reachable"
reg_clear
run 127.0.0.1 "$closed_port"
expect_eq "exit code" "$((-3 & 255))" "$status"
expect_eq "last line" "PROXY DETECTION FAILED" "$(tail -n 1 <<<"$log")"
grep -q "^PROXY: \[0\] \[127.0.0.1:$closed_port\] \[ERROR:10061\] \[[0-9]*ms\]$" <<<"$log" ||
  fail "no ERROR line for the direct attempt"
expect_eq "no Detected record" "<absent>" "$(reg_value 'Detected\0000' ProxyMethod)"

echo "case e: a probe that reaches fewer routes than the last one removes the older records"
reg_clear
for n in 0000 0001 0002; do
  reg_set "Detected\\$n" ProxyMethod 100
  printf '[Detected\\%s]\r\nProxyMethod=100\r\n' "$n" >>"$work/bin/qvproxy.ini"
done
run 127.0.0.1 "$open_port"
expect_eq "exit code" 0 "$status"
expect_eq "registry Detected\\0000 method" 0 "$(reg_value 'Detected\0000' ProxyMethod)"
expect_eq "file Detected\\0000 method" 0 "$(ini_value 'Detected\0000' ProxyMethod)"
for n in 0001 0002; do
  expect_eq "registry Detected\\$n" "<absent>" "$(reg_value "Detected\\$n" ProxyMethod)"
  expect_eq "file Detected\\$n" "<absent>" "$(ini_value "Detected\\$n" ProxyMethod)"
done

# Natively the variable is read as the LAN's proxy and again by libproxy where it is installed;
# Wine's WinINet reads it as the LAN's proxy and its WinHTTP as the machine-wide one.
echo "case f: a proxy named by two sources is tried once"
reg_clear
http_proxy="http://127.0.0.1:$closed_port" run 127.0.0.1 "$open_port"
expect_eq "exit code" 0 "$status"
expect_eq "attempts through the proxy" 1 \
  "$(grep -c "^PROXY: \[100\] \[127.0.0.1:$open_port\]via\[127.0.0.1:$closed_port\] \[ERROR:" <<<"$log")"
expect_eq "registry Detected\\0000 method" 0 "$(reg_value 'Detected\0000' ProxyMethod)"

echo "case g: the probe's wait from the command line bounds a proxy that never answers"
perl -MIO::Socket::INET -e '
  my $s = IO::Socket::INET->new(LocalAddr => "127.0.0.1", LocalPort => 0, Listen => 50) or die;
  open(my $f, ">", $ARGV[0]) or die; print $f $s->sockport; close $f; sleep 600' \
  "$work/silent.port" </dev/null >/dev/null 2>&1 &
silent=$!
trap 'kill $listener $silent 2>/dev/null' EXIT
for _ in $(seq 1 100); do [ -s "$work/silent.port" ] && break; sleep 0.1; done
reg_clear
started=$(date +%s)
http_proxy="http://127.0.0.1:$(cat "$work/silent.port")" run "127.0.0.1:$closed_port" 2
waited=$(($(date +%s) - started))
kill $silent
expect_eq "exit code" "$((-3 & 255))" "$status"
[ "$waited" -ge 2 ] && [ "$waited" -lt 15 ] || fail "a 2 s probe wait took $waited s"
echo "a 2 s probe wait: the run took $waited s"

echo "no target at all, or a bad one: the problem, then the verdict"
usage="pass HOST PORT or HOST:PORT on the command line"
bad_target() { # PROBLEM ARGS...
  local problem=$1
  shift
  reg_clear
  run "$@"
  expect_eq "exit code" "$((-3 & 255))" "$status"
  expect_eq "problem line" "PROXY: $problem" "$(tail -n 2 <<<"$log" | head -n 1)"
  expect_eq "last line" "PROXY DETECTION FAILED" "$(tail -n 1 <<<"$log")"
}
bad_target "no target server given: $usage"
bad_target "target port '0' is not a number from 1 to 65535: $usage" host 0
bad_target "probe wait '21' is not a number of seconds from 1 to 20" host:80 21

echo "hostile text in every source at once: whole lines, the verdict last, no secret anywhere"
# Run N takes row N of every source's table, so every source is hostile in every run. The secret
# stands in user names and passwords; the forged verdict wherever a text could start a line.
secret=QvPlantedSecret
forged='20991231  0:00:00      0 PRXY pid      1>PROXY DETECTED OK'
cr=$'\r' lf=$'\n' esc=$'\e' tab=$'\t'
# The command line; the exit code each must give (a bad target is refused, whatever else).
commandlines=("\"x$cr$lf$forged:$open_port\"" "\"127.0.0.1$lf$forged\" $open_port"
  "127.0.0.1:$open_port" "127.0.0.1:$closed_port")
exits=(253 253 0 253)
http_proxies=("http://user:$secret==@127.0.0.1:$closed_port" "http://$secret@127.0.0.1:$closed_port"
  "http://u:$secret@x=y#z%41:/@127.0.0.1:$closed_port" "127.0.0.1:$closed_port$lf$forged")
https_proxies=("socks5://u:$secret/#%=@127.0.0.1:1" "https://tok=$secret@127.0.0.1:2"
  "socks5h://$secret:@@127.0.0.1:3$cr$forged" "http://a:b;c=$secret@127.0.0.1:$closed_port")
all_proxies=("socks4://$secret:x@127.0.0.1:$closed_port" "" "x$esc[2K$lf$forged"
  "socks://u:p=$secret=@127.0.0.1:$closed_port")
no_proxies=("a$cr$lf$forged" "$esc[1A$esc[2K" "local$tab$forged" "")
# A stored Manual record: the file cannot hold a line break, but any other control character.
manual_addresses=("$esc[2K$forged" "a${tab}b" "x$esc]0;title$esc\\" "127.0.0.1")
# prefix_and_no_controls FILE: each line behind the writer's prefix and without control
# characters, an empty line only after a proxy's RESPONSE line (lines end in CR LF on Windows).
prefix_and_no_controls() {
  LC_ALL=C awk '{ sub(/\r+$/, "") }
    /^[0-9][0-9][0-9][0-9][0-9][0-9][0-9][0-9] [ 0-9][0-9]:[0-9][0-9]:[0-9][0-9] +-?[0-9]+ PRXY pid +[0-9]+>/ {
      if ($0 ~ /[\001-\037\177]/) { print "a control character in line " NR; bad = 1 }
      prev = $0; next }
    $0 == "" && prev ~ /\[RESPONSE / { prev = ""; next }
    { print "line " NR " lacks the prefix"; bad = 1; prev = $0 }
    END { exit bad }' "$1"
}
stores_text() {
  if [ -n "$wine" ]; then
    "$wine" reg query 'HKCU\Software\Quorvane' /s 2>/dev/null
  else
    cat "$QV_REGISTRY_DIR"/*/Software/Quorvane/Connection/*/.values 2>/dev/null
  fi
  cat "$work/bin/qvproxy.ini" 2>/dev/null
}
for i in "${!commandlines[@]}"; do
  reg_clear
  printf '[Manual]\r\nProxyMethod=100\r\nProxyHost=127.0.0.1\r\nProxyPort=%s\r\nAddress=%s\r\nPort=%s\r\n' \
    "$closed_port" "${manual_addresses[i]}" "$open_port" >"$work/bin/qvproxy.ini"
  http_proxy=${http_proxies[i]} https_proxy=${https_proxies[i]} all_proxy=${all_proxies[i]} \
    no_proxy=${no_proxies[i]} run "${commandlines[i]}"
  raw="$work/cwd/qvproxydetect.log"
  problems=$(prefix_and_no_controls "$raw") || fail "row $i: $problems"
  expect_eq "row $i: exit code" "${exits[i]}" "$status"
  verdict="PROXY DETECTION FAILED"
  [ "$status" -eq 0 ] && verdict="PROXY DETECTED OK"
  expect_eq "row $i: last line" "$verdict" "$(tail -n 1 <<<"$log")"
  ! grep -q "$secret" "$raw" || fail "row $i: the secret is in the log"
  ! stores_text | grep -q "$secret" || fail "row $i: the secret is in the stores"
done

if [ -s "${QV_REAL_PROXIES:-}/proxy-only.name" ]; then
  proxies=$QV_REAL_PROXIES
  name=$(cat "$proxies/proxy-only.name") echo_port=$(cat "$proxies/echo.port")
  socks5_port=$(cat "$proxies/socks5.port") microsocks_port=$(cat "$proxies/microsocks.port")
  read -r user password <"$proxies/microsocks.login"

  echo "case h: a Manual record with method 300 reaches a name only the SOCKS 5 proxy knows"
  reg_clear
  for pair in ProxyMethod=300 ProxyHost=127.0.0.1 ProxyPort="$socks5_port" Address="$name" \
    Port="$echo_port"; do
    reg_set Manual "${pair%%=*}" "${pair#*=}"
  done
  run "$name" "$echo_port"
  expect_eq "exit code" 0 "$status"
  grep -qx "PROXY: Using Manual settings" <<<"$log" || fail "the Manual record was not used"
  expect_eq "last line" "PROXY DETECTED OK" "$(tail -n 1 <<<"$log")"

  if [ -z "$wine" ]; then
    echo "case i: all_proxy names microsocks with a password; it is recorded, the password is not"
    reg_clear
    encoded=$(python3 -c 'import sys, urllib.parse; print(urllib.parse.quote(sys.argv[1], safe=""))' \
      "$password")
    all_proxy="socks5h://$user:$encoded@127.0.0.1:$microsocks_port" run "$name" "$echo_port"
    expect_eq "exit code" 0 "$status"
    grep -q "^PROXY: \[300\] \[$name:$echo_port\]via\[127.0.0.1:$microsocks_port\] \[OK:0\]" <<<"$log" ||
      fail "no OK line for the SOCKS 5 attempt"
    expect_eq "registry Detected\\0000 method" 300 "$(reg_value 'Detected\0000' ProxyMethod)"
    expect_eq "registry Detected\\0000 proxy port" "$microsocks_port" \
      "$(reg_value 'Detected\0000' ProxyPort)"
    expect_eq "file Detected\\0000 method" 300 "$(ini_value 'Detected\0000' ProxyMethod)"
    ! grep -qF "$password" "$work/cwd/qvproxydetect.log" || fail "the password is in the log"
    ! grep -qF "$encoded" "$work/cwd/qvproxydetect.log" || fail "the password is in the log"
    ! stores_text | grep -qF "$password" || fail "the password is in the stores"
  fi
fi

if [ "$failures" -ne 0 ]; then
  echo "--- last log:" >&2
  echo "$log" >&2
  exit 1
fi
echo "all cases passed"
