#!/bin/sh
# check_own_folders.sh runner program [arguments]: runs a test program through the runner that
# every test goes through, with HOME and TMPDIR pointed at empty folders and no XDG folders set,
# as a user or CI would run the suite; afterwards both folders must still be empty. The program
# given is one that keeps a file dialog's history, which Qt writes into the home folder.
runner=$1
shift
base=$(mktemp -d "${TMPDIR:-/tmp}/orvane-check.XXXXXX") || exit 1
mkdir "$base/home" "$base/tmp" || exit 1
env -u XDG_CONFIG_HOME -u XDG_DATA_HOME -u XDG_STATE_HOME -u XDG_CACHE_HOME -u XDG_RUNTIME_DIR \
    HOME="$base/home" TMPDIR="$base/tmp" sh "$runner" "$@"
status=$?
if [ $status -ne 0 ]; then
    echo "the program failed (exit status $status)"
    rm -rf "$base"
    exit 1
fi
left=$(cd "$base" && find home tmp -mindepth 1 | head -20)
rm -rf "$base"
if [ -n "$left" ]; then
    echo "left behind in the home or temporary folder:"
    echo "$left"
    exit 1
fi
echo "the home and temporary folders were left empty"
