#!/usr/bin/env bash
# Runs the shipped sample with the whole log echoed and fails when the log or
# the summary holds the device id, the device's addresses or a developer key.
#   scan_sample_log.sh PLAYER SOURCE_DIR BUILD_DIR
set -u
player=$1 src=$2 build=$3
data=$build/player-scan-data
rm -rf "$data"
out=$("$player" --app "$src/samples/app.json" --resources "$build/samples/resources" --frames 1200 \
      --data "$data" --streaming "$build/samples/StreamingAssets" --server "$build/samples/server" --verbose 2>&1) || {
  echo "$out"; echo "the sample run failed"; exit 1; }
# The values the sample's description gives the native part and the deployment.
secrets=$(python3 -c '
import json, sys
app = json.load(open(sys.argv[1]))
print(app["native"]["deviceUID"])
print(app["deployment"]["trackingAppKey"])
print(app["deployment"]["attributionKey"])' "$src/samples/app.json")
# The device'"'"'s own addresses (loopback aside).
addresses=$(hostname -I 2>/dev/null || true)
status=0
for secret in $secrets $addresses; do
  if grep -qF -- "$secret" <<< "$out"; then
    echo "the sample run's output holds \"$secret\":"
    grep -nF -- "$secret" <<< "$out" | head -5
    status=1
  fi
done
# The run did talk to the promotion and tracking servers.
grep -Eq 'promotion and tracking requests: +[1-9]' <<< "$out" || { echo "no promotion or tracking request was made"; status=1; }
grep -q 'TRACK-QM-EVENT' <<< "$out" || { echo "no tracking event was logged"; status=1; }
[ $status -eq 0 ] && echo "the sample run's log holds no device id, address or key"
exit $status
