#!/usr/bin/env bash
# Runs the keyring test program ($1) on a private session bus with a gnome-keyring unlocked by a
# throw-away password, in a home of its own. Exits 77 (skipped) with the reason when the daemon cannot start.
set -u
program=$1
for tool in dbus-run-session gnome-keyring-daemon; do
    if ! command -v "$tool" >/dev/null; then
        echo "skipped: $tool is not installed"
        exit 77
    fi
done
home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
export HOME="$home" XDG_DATA_HOME="$home/data" XDG_CONFIG_HOME="$home/config" XDG_RUNTIME_DIR="$home/run"
mkdir -p "$XDG_RUNTIME_DIR" && chmod 700 "$XDG_RUNTIME_DIR"
exec dbus-run-session -- bash -c '
    if ! printf "veltrano-test-keyring" | gnome-keyring-daemon --unlock --components=secrets >/dev/null 2>"$HOME/daemon.err"; then
        echo "skipped: gnome-keyring-daemon did not start: $(head -c 300 "$HOME/daemon.err")"
        exit 77
    fi
    # The daemon leaves with the session bus, which dbus-run-session ends after the program.
    VELTRANO_KEYRING_SESSION=1 exec "$0"
' "$program"
