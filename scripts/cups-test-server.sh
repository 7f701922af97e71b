#!/usr/bin/env bash
# A private CUPS server for the tests: its own configuration, spool and socket under DIR, nothing shared
# with the system's print server. Usage:
#   cups-test-server.sh start DIR   start it (stopping an earlier one in DIR first)
#   cups-test-server.sh stop DIR    stop it and remove DIR
#   cups-test-server.sh halt DIR    stop it and keep DIR: its queues and the jobs in its spool
#   cups-test-server.sh resume DIR  start a halted server again on what DIR holds
#
# Clients reach it with CUPS_SERVER=DIR/cups.sock. It starts with one queue, "tessavo-capture", set as the
# default. Its device is a backend of our own that keeps every job it receives, byte for byte:
#   DIR/out/<job id>.data     the document as the queue delivered it
#   DIR/out/<job id>.title    the job's name
#   DIR/out/<job id>.options  the job's options as the backend saw them
#   DIR/out/<job id>.queue    the queue that delivered it
# Other queues use the same backend with another behaviour, chosen by the device URI:
#   tessavo-capture://keep    keep the job (the default queue)
#   tessavo-capture://hang    accept the job and never finish it
#   tessavo-capture://stop    fail the job with a message and stop the queue
#   tessavo-capture://cancel  fail the job with a message and have it cancelled
#   tessavo-capture://once    keep the queue's first job, fail every later one as "cancel" does
#   tessavo-capture://tick    never finish the job, but report a sheet done every 0.2 s: a job that moves
#
# Keep DIR short and outside private home folders: when the server runs as root, its filters run as the
# unprivileged user "lp", which must reach the spool (see the chmod below), and a socket path has a
# length limit of about 100 bytes.
set -euo pipefail

action="${1:-}"
dir="${2:-}"
if [[ -z "$action" || -z "$dir" ]]; then
    echo "usage: $0 start|stop|halt|resume DIR" >&2
    exit 2
fi
case "$dir" in
/*) ;;
*) dir="$PWD/$dir" ;;
esac

cupsd_bin="$(command -v cupsd || echo /usr/sbin/cupsd)"
sbin_path="/usr/sbin:/usr/bin:/sbin:/bin:$PATH"
export PATH="$sbin_path"
export CUPS_SERVER="$dir/cups.sock"

server_bin_source() {
    # Debian and most Linux systems; some keep the helpers under libexec.
    for candidate in /usr/lib/cups /usr/libexec/cups; do
        if [[ -x "$candidate/daemon/cups-exec" ]]; then
            echo "$candidate"
            return
        fi
    done
    echo "cups-test-server: no CUPS helper programs (daemon/cups-exec) found" >&2
    exit 1
}

# Only the process recorded in DIR is ever stopped, and only if it is a cupsd.
stop_server() {
    local pidfile="$dir/cupsd.pid"
    [[ -f "$pidfile" ]] || return 0
    local pid
    pid="$(cat "$pidfile")"
    if [[ -n "$pid" ]] && kill -0 "$pid" 2>/dev/null &&
        [[ "$(cat "/proc/$pid/comm" 2>/dev/null || echo cupsd)" == cupsd ]]; then
        kill -TERM "$pid" 2>/dev/null || true
        for _ in $(seq 1 100); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if kill -0 "$pid" 2>/dev/null; then
            kill -KILL "$pid" 2>/dev/null || true
        fi
    fi
    rm -f "$pidfile"
}

write_backend() {
    local backend="$1"
    cat >"$backend" <<EOF
#!/bin/sh
# CUPS backend of the tests' private print server (see cups-test-server.sh).
# Called as: tessavo-capture job-id user title copies options [file]
if [ \$# -eq 0 ]; then
    exit 0 # device discovery: nothing to announce
fi
umask 022
out='$dir/out'
case "\${DEVICE_URI#tessavo-capture://}" in
hang)
    exec sleep 86400
    ;;
tick)
    while :; do
        echo "PAGE: 1 1" >&2
        sleep 0.2
    done
    ;;
stop)
    echo "ERROR: Paper jam in tray 1" >&2
    exit 4 # CUPS_BACKEND_STOP
    ;;
cancel)
    echo "ERROR: The printer refused the document" >&2
    exit 5 # CUPS_BACKEND_CANCEL
    ;;
once)
    if [ -e "\$out/once-\$PRINTER.marker" ]; then
        echo "ERROR: The printer refused the document" >&2
        exit 5
    fi
    : >"\$out/once-\$PRINTER.marker"
    ;;
esac
if [ \$# -ge 6 ]; then
    cat "\$6" >"\$out/\$1.part" || exit 1
else
    cat >"\$out/\$1.part" || exit 1
fi
printf '%s' "\$3" >"\$out/\$1.title"
printf '%s' "\$5" >"\$out/\$1.options"
printf '%s' "\$PRINTER" >"\$out/\$1.queue"
mv "\$out/\$1.part" "\$out/\$1.data"
EOF
    # Not executable by others: cupsd then runs it as the user it runs as itself (root in CI), so it can
    # write to out/ whoever owns the folder.
    chmod 0700 "$backend"
}

start_server() {
    stop_server
    rm -rf "$dir"
    mkdir -p "$dir"/{etc/ppd,bin/backend,spool/tmp,cache,run,log,out}
    # Filters run as "lp" when the server runs as root; they read the spool under this folder.
    chmod 0755 "$dir"
    chmod 0777 "$dir/out"

    local source
    source="$(server_bin_source)"
    for sub in daemon filter notifier cgi-bin monitor driver; do
        if [[ -e "$source/$sub" ]]; then
            ln -s "$source/$sub" "$dir/bin/$sub"
        fi
    done
    write_backend "$dir/bin/backend/tessavo-capture"

    cat >"$dir/etc/cups-files.conf" <<EOF
ServerRoot $dir/etc
ServerBin $dir/bin
StateDir $dir/run
CacheDir $dir/cache
RequestRoot $dir/spool
TempDir $dir/spool/tmp
AccessLog $dir/log/access_log
ErrorLog $dir/log/error_log
PageLog $dir/log/page_log
Printcap $dir/run/printcap
DataDir /usr/share/cups
EOF
    # No authentication: only local clients that know the socket reach this server.
    cat >"$dir/etc/cupsd.conf" <<EOF
LogLevel info
Listen $dir/cups.sock
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
DefaultAuthType None
ErrorPolicy stop-printer
JobRetryInterval 1
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  <Limit All>
    Order deny,allow
  </Limit>
</Policy>
EOF

    # A copy of cupsd: where AppArmor is on, the system's profile for /usr/sbin/cupsd keeps it to the
    # system's own folders and backends, and would refuse this configuration and this backend.
    cp "$cupsd_bin" "$dir/bin/cupsd"
    launch_server

    # A raw queue (no driver): the backend gets the document exactly as submitted.
    lpadmin -p tessavo-capture -E -v tessavo-capture://keep 2>/dev/null
    lpadmin -d tessavo-capture
    echo "CUPS test server running: CUPS_SERVER=$dir/cups.sock"
}

# Starts the cupsd of DIR on the configuration already there, and waits until it answers.
launch_server() {
    # Its own session, and no descriptor of ours: CTest waits for the pipes of a fixture to close.
    setsid "$dir/bin/cupsd" -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
        </dev/null >"$dir/log/cupsd.out" 2>&1 &
    echo $! >"$dir/cupsd.pid"

    local ready=0
    for _ in $(seq 1 100); do
        if [[ -S "$dir/cups.sock" ]] && lpstat -r >/dev/null 2>&1; then
            ready=1
            break
        fi
        if ! kill -0 "$(cat "$dir/cupsd.pid")" 2>/dev/null; then
            break
        fi
        sleep 0.1
    done
    if ((!ready)); then
        echo "cups-test-server: cupsd did not start; its logs:" >&2
        cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null || true
        stop_server
        exit 1
    fi
}

case "$action" in
start) start_server ;;
stop)
    stop_server
    rm -rf "$dir"
    ;;
halt) stop_server ;;
resume)
    if [[ ! -x "$dir/bin/cupsd" ]]; then
        echo "cups-test-server: no server to resume in $dir" >&2
        exit 1
    fi
    stop_server
    launch_server
    ;;
*)
    echo "usage: $0 start|stop|halt|resume DIR" >&2
    exit 2
    ;;
esac
