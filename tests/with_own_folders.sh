#!/bin/sh
# with_own_folders.sh program [arguments]: runs one test program with a home, configuration,
# runtime and temporary folder of its own, all in one folder made under the temporary folder of
# the run ($TMPDIR, else /tmp) and removed when the program ends. So no test writes into the
# user's home (Qt keeps a file dialog's history in ~/.config/QtProject.conf, fontconfig and
# PulseAudio keep theirs there too), none meets a copy of the programs the user has open, and
# two tests, or two runs at once, never share a fixed name in the temporary folder.
# The program's exit status is passed on.
root=$(mktemp -d "${TMPDIR:-/tmp}/orvane-test.XXXXXX") || exit 1
mkdir -p "$root/home" "$root/tmp" "$root/runtime" || exit 1
# The temporary folder as /tmp is, so that a test working as another user (a second ringer on
# the machine) can reach and use it; the runtime folder the user's alone, as a session's is.
chmod 755 "$root" && chmod 1777 "$root/tmp" && chmod 700 "$root/runtime" || exit 1
HOME=$root/home
XDG_CONFIG_HOME=$root/home/.config
XDG_DATA_HOME=$root/home/.local/share
XDG_STATE_HOME=$root/home/.local/state
XDG_CACHE_HOME=$root/home/.cache
XDG_RUNTIME_DIR=$root/runtime
TMPDIR=$root/tmp
export HOME XDG_CONFIG_HOME XDG_DATA_HOME XDG_STATE_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR TMPDIR
"$@"
status=$?
rm -rf "$root"
exit $status
