# shellcheck shell=bash disable=SC2154,SC2034
# Shared by the two tests: reading a capture of the window against the committed frames. The
# test that sources it sets work (its scratch folder) and viewer (the viewer's process id).
# The window shows frame pixel (x, y) at window pixel (x + 2, y + 2), inside its 2-pixel edge.

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The frames as the window shows them, cut to the part inside the edge, once per test.
prepare_frames() {
  local n
  for n in $(seq -w 0 23); do
    convert "assets/frames/frame$n.jpg" -crop 500x370+0+0 +repage -depth 8 "$work/frame$n.png"
  done
}

# Cuts the capture CAPTURE (the window's 512x384 pixels) to the picture and prints the nearest
# frame and its RMSE, "NN RMSE", or "- 1" when the picture is flat (the background alone).
nearest_frame() {
  local capture=$1 shown="$work/shown.png" spread rmse n best=1 best_frame=-
  convert "$capture" -crop 500x370+2+2 +repage -depth 8 "$shown"
  spread=$(convert "$shown" -colorspace Gray -format '%[fx:standard_deviation]' info:)
  if awk -v s="$spread" 'BEGIN { exit !(s > 0.05) }'; then
    for n in $(seq -w 0 23); do
      rmse=$(compare -metric RMSE "$shown" "$work/frame$n.png" null: 2>&1 |
        sed -n 's/.*(\(.*\))/\1/p') || true
      if [ -n "$rmse" ] && awk -v a="$rmse" -v b="$best" 'BEGIN { exit !(a < b) }'; then
        best=$rmse best_frame=$n
      fi
    done
  fi
  echo "$best_frame $best"
}

# Takes captures with the command CAPTURE_COMMAND (which writes $work/window.png) until one shows
# a frame, then until one shows another frame: prints both. Fails when none shows a frame, or
# when the picture stays at one frame for 30 seconds.
see_two_frames() {
  local capture_command=$1 first='' frame=- rmse=1 end=$((SECONDS + 30))
  while [ "$SECONDS" -lt "$end" ]; do
    "$capture_command" || fail "could not read the window"
    read -r frame rmse < <(nearest_frame "$work/window.png")
    if [ "$frame" != - ] && awk -v a="$rmse" 'BEGIN { exit !(a < 0.02) }'; then
      if [ -z "$first" ]; then
        first=$frame
        echo "the window shows frame $frame (RMSE $rmse against the committed picture)"
      elif [ "$frame" != "$first" ]; then
        echo "then frame $frame (RMSE $rmse): the frames advance"
        return 0
      fi
    fi
    sleep 0.1
  done
  [ -n "$first" ] || fail "the window never showed one of the 24 frames (last nearest: $frame at $rmse)"
  fail "the window stayed at frame $first"
}

# Waits up to 10 seconds for the viewer PID to end and fails unless its status is 0.
expect_clean_exit() {
  local pid=$1 status
  for _ in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  ! kill -0 "$pid" 2>/dev/null || fail "the viewer did not end after Esc"
  status=0
  wait "$pid" || status=$?
  viewer='' # reaped: nothing left for the test's cleanup to end
  [ "$status" -eq 0 ] || fail "the viewer ended with status $status: $(cat "$work/viewer.log")"
  echo "Esc ended the viewer with status 0"
}
