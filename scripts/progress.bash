# Sourced by the scripts that build and test: long steps show what they do
# as they go, never leaving the terminal silent for more than a few seconds.

# progress LABEL COMMAND...: runs COMMAND with its output (both streams) on
# standard output line by line as it comes (a build tool's own status lines:
# ninja's "[12/169] Building ..."), and after every 5 seconds without a line
# one saying "LABEL: 1m35s so far". The status is COMMAND's.
progress() {
  local label=$1
  shift
  "$@" 2>&1 | _progress_lines "$label"
  return "${PIPESTATUS[0]}"
}

_progress_lines() {
  local label=$1 start=$SECONDS line elapsed
  while :; do
    if IFS= read -r -t 5 line; then
      printf '%s\n' "$line"
    elif [ $? -gt 128 ]; then  # timed out; a part of a line read so far is shown with it
      elapsed=$((SECONDS - start))
      printf '%s%s: %dm%02ds so far\n' "${line:+$line }" "$label" $((elapsed / 60)) $((elapsed % 60))
    else
      [ -z "$line" ] || printf '%s\n' "$line"  # a last line without its line end
      return 0
    fi
  done
}
