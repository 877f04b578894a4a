#!/usr/bin/env bash
# The README's steps for trying the application against the local test
# service, on a built tree: scripts/test-service.sh (with BUILD_DIR at the
# tree, so nothing else is built) starts the service with an account, the
# tree's plinkora logs in to it trusting the authority file the service
# wrote, and the service stops at SIGTERM.
#
#   TestServiceSteps.sh SOURCE_DIR BUILD_DIR
set -euo pipefail
SOURCE=$1
BUILD=$2
WORK=$(mktemp -d)
SERVICE=
cleanup() {
  if [ -n "$SERVICE" ] && kill -0 "$SERVICE" 2>/dev/null; then kill -TERM "$SERVICE"; fi
  rm -rf "$WORK"
}
trap cleanup EXIT

cd "$WORK"
BUILD_DIR=$BUILD "$SOURCE/scripts/test-service.sh" --authority authority.pem --account me@example.com secret1 \
  >service.out 2>service.err &
SERVICE=$!
for _ in $(seq 1 600); do
  grep -q '^service address: ' service.out && break
  kill -0 "$SERVICE" 2>/dev/null || { cat service.out service.err; echo "the service did not start"; exit 1; }
  sleep 0.1
done
ADDRESS=$(sed -n 's/^service address: //p' service.out)
APPLICATION=$(sed -n 's/^application: //p' service.out)
[ -n "$ADDRESS" ] || { cat service.out service.err; echo "no service address"; exit 1; }
[ "$APPLICATION" = "$BUILD/plinkora" ] || { echo "the application named: $APPLICATION"; exit 1; }

cat >login.txt <<'EOF'
tab Settings
tap Synchronization
tap Enter Account Login
tap Email Login
type me@example.com
tap Password
type secret1
tap Save
wait 5
answer OK
EOF
XDG_DATA_HOME=$WORK/data XDG_CONFIG_HOME=$WORK/config \
  "$APPLICATION" --trust-authority authority.pem --service-address "$ADDRESS" login.txt >login.out 2>&1 ||
  { cat login.out; echo "the login was refused"; exit 1; }
grep -q 'Success' login.out || { cat login.out; echo "no success alert"; exit 1; }

kill -TERM "$SERVICE"
wait "$SERVICE"
SERVICE=
grep -q '^stopped$' service.out || { cat service.out; echo "the service did not stop"; exit 1; }
echo "the service answered at $ADDRESS and stopped"
