#!/bin/sh
# Runs a command in a PID namespace of its own with its own /proc, so that
# the programs it starts under vendor names are the only ones it sees and
# no other test sees them. As a user other than root, a user namespace of
# its own maps the user to root there.
if [ "$(id -u)" = 0 ]; then
  exec unshare --pid --fork --mount-proc "$@"
fi
exec unshare --map-root-user --pid --fork --mount-proc "$@"
