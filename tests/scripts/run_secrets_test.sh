#!/usr/bin/env bash
# scripts/run keeps its secrets off every command line, which every user of the machine reads (ps): the
# members get the room password in a file that only its owner may read, and the room service's control
# calls get the control key from a header file and their bodies (the password among them) on standard
# input. Stand-in members and a stand-in rendezvous server take the programs' places (nothing is built);
# the room service is the real one, and so is curl, behind a shim that records its arguments and input.
set -uo pipefail
# The usual mask, so that a file scripts/run leaves open to others shows; scripts/run must narrow it.
umask 022
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
run_pid=""
cleanup() {
    if [[ -n "$run_pid" ]]; then
        touch "$work/run/release" 2>/dev/null
        kill "$run_pid" 2>/dev/null
        wait "$run_pid" 2>/dev/null
    fi
    rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}
members=3
mkdir -p "$work/bin" "$work/run"

real_curl=$(command -v curl) || { echo "FAILED: no curl"; exit 1; }
cat >"$work/bin/curl" <<EOF
#!/usr/bin/env bash
printf '%s\n' "\$*" >>"$work/curl.args"
tee -a "$work/curl.input" | "$real_curl" "\$@"
EOF

cat >"$work/bin/rendezvous" <<'EOF'
#!/usr/bin/env bash
echo "port 9"
exec sleep 300
EOF

# A member as scripts/run sees one: it records its arguments and its password file's mode, reports every
# partner added and its output written, and holds the room until the test releases it or SIGTERM comes.
cat >"$work/bin/member" <<'EOF'
#!/usr/bin/env bash
args=("$@")
client="" file="" output="" expected=0
while (($#)); do
    case "$1" in
        --owner | --hold) shift ;;
        --client-id) client=$2; shift 2 ;;
        --password-file) file=$2; shift 2 ;;
        --output) output=$2; shift 2 ;;
        --expect-members) expected=$2; shift 2 ;;
        *) shift 2 ;;
    esac
done
printf '%s\n' "${args[@]}" >"$output.args"
stat -c '%a %U' "$file" >"$output.mode" 2>&1
for i in $(seq 1 "$expected"); do
    [[ "client-$i" == "$client" ]] || echo "added client-$i: add_member 0 "
done
echo "output written"
trap 'exit 0' TERM
release="$(dirname "$output")/release"
for _ in $(seq 600); do
    [[ -e "$release" ]] && exit 0
    sleep 0.1
done
exit 0
EOF
chmod +x "$work/bin/curl" "$work/bin/rendezvous" "$work/bin/member"

PATH="$work/bin:$PATH" VELTRANO_MEMBER_BIN="$work/bin/member" VELTRANO_RENDEZVOUS_BIN="$work/bin/rendezvous" \
    "$root/scripts/run" --members "$members" --folder "$work/run" --join-timeout 30 --hold-seconds 60 \
    >"$work/run.out" 2>"$work/run.err" &
run_pid=$!

# Once every member holds the room, every process of the run lives: what ps would show is looked at then.
for _ in $(seq 600); do
    written=$(grep -l "^output written" "$work/run"/member-*.out 2>/dev/null | wc -l)
    ((written == members)) && break
    kill -0 "$run_pid" 2>/dev/null || break
    sleep 0.1
done
password_file="$work/run/password"
if ((written != members)); then
    fail "only $written of $members members started: $(tail -n 5 "$work/run.err")"
elif [[ ! -s "$password_file" ]]; then
    fail "scripts/run wrote no password file"
else
    # The patterns come from the file (grep -f), so that this search puts no password on a command line.
    shown=$(grep -l -a -F -f "$password_file" /proc/[0-9]*/cmdline /proc/[0-9]*/environ 2>/dev/null)
    [[ -z "$shown" ]] || fail "the password is on a command line or in an environment: $shown"
fi
touch "$work/run/release"
wait "$run_pid"
status=$?
run_pid=""
((status == 0)) || fail "scripts/run exited with $status: $(tail -n 5 "$work/run.err")"

[[ "$(stat -c %a "$password_file" 2>/dev/null)" == 600 ]] || fail "the password file's mode is not 0600"
for i in $(seq 1 "$members"); do
    args="$work/run/member-$i.wav.args"
    grep -qx -- "--password-file" "$args" && grep -qxF -- "$password_file" "$args" ||
        fail "member $i was not given --password-file $password_file"
    grep -qx -- "--password" "$args" && fail "member $i was given --password"
    grep -q -F -f "$password_file" "$args" && fail "member $i has the password among its arguments"
    [[ "$(cut -d ' ' -f 1 "$work/run/member-$i.wav.mode")" == 600 ]] ||
        fail "member $i's password file: $(cat "$work/run/member-$i.wav.mode")"
done

# The room got the members' password, through curl's standard input, and no curl argument shows it or
# the control key.
grep -q -F -f "$password_file" "$work/curl.input" || fail "the room was not made with the members' password"
grep -q -F -f "$password_file" "$work/curl.args" && fail "a curl argument shows the password"
sed -n 's/^x-control-key: //p' "$work/run/control.headers" >"$work/control.key"
[[ -s "$work/control.key" ]] || fail "no control key in control.headers"
grep -q -F -f "$work/control.key" "$work/curl.args" && fail "a curl argument shows the control key"
# Nothing the run wrote is open to the group or others.
open=$(find "$work/run" -mindepth 1 ! -name release -perm /077 -print)
[[ -z "$open" ]] || fail "files others may read: $open"

if ((failures == 0)); then
    echo "scripts/run keeps the password and the control key off every command line"
    exit 0
fi
exit 1
