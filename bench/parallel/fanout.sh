#!/usr/bin/env bash
# Fans a batch out the way the README shows for many machines, here on this one (GNU parallel's
# sshlogin ":" is the local host): one `reelvane-cli convert --json` per file, two at a time,
# the JSON lines collected; beside it one `reelvane-cli convert` with --jobs 1 and --jobs 2, and
# ffmpeg through GNU parallel, two at a time, on the same clips. Every output is probed.
#
#   bash bench/parallel/fanout.sh [FILES [ROUNDS]]      defaults: 8 files, 3 rounds
set -euo pipefail
cli=${REELVANE_CLI:-$(cd "$(dirname "$0")/../.." && pwd)/build/app/reelvane-cli}
files=${1:-8}
rounds=${2:-3}
command -v parallel >/dev/null || { echo "GNU parallel is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
ffmpeg -v error -y -f lavfi -i testsrc=size=320x240:rate=25 \
  -f lavfi -i sine=frequency=440:sample_rate=48000 -t 4 -c:v mjpeg -q:v 3 \
  -c:a pcm_s16le -ac 2 "$work/clip.avi"
mkdir -p "$work/in"
for i in $(seq 0 $((files - 1))); do cp "$work/clip.avi" "$work/in/c$i.avi"; done

# Seconds of one command (its output discarded).
seconds() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1 || true
  end=$(date +%s.%N)
  echo "$start $end" | awk '{printf "%.2f", $2 - $1}'
}
# Number of good outputs in a folder: FLV video 320x240, MP3 audio, 4 s.
good() {
  local n=0 f
  for f in "$1"/*.flv; do
    [ -e "$f" ] || continue
    info=$(ffprobe -v error -show_entries format=duration:stream=codec_name,width -of csv=p=0 \
      "$f" 2>/dev/null | tr '\n' ' ' | sed 's/ *$//')
    if [[ $info == *flv1,320* && $info == *mp3* ]] &&
      awk -v d="${info##* }" 'BEGIN { exit !(d > 3.85 && d < 4.15) }'; then
      n=$((n + 1))
    fi
  done
  echo "$n"
}

echo "$files clips of 4 s, 320x240 MJPEG + PCM, to FLV row 3; $(nproc) cores"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-44s' "round:"; for r in $(seq 1 "$rounds"); do printf '%8s' "$r"; done; printf '%8s\n' good
declare -A times
names=("reelvane-cli convert --jobs 1" "reelvane-cli convert --jobs 2"
       "parallel -S 2/: reelvane-cli convert --json" "parallel -j 2 ffmpeg")
for r in $(seq 1 "$rounds"); do
  rm -rf "$work"/out*
  times[0,$r]=$(seconds "$cli" convert -f flv -p 3 -j 1 -o "$work/out0" "$work"/in/*.avi)
  times[1,$r]=$(seconds "$cli" convert -f flv -p 3 -j 2 -o "$work/out1" "$work"/in/*.avi)
  times[2,$r]=$(seconds sh -c "ls '$work'/in/*.avi | parallel --will-cite -S 2/: \
    '$cli' convert --json -f flv -p 3 -o '$work/out2' {} > '$work/results.jsonl'")
  times[3,$r]=$(seconds sh -c "mkdir -p '$work/out3'; ls '$work'/in/*.avi | parallel --will-cite -j 2 \
    ffmpeg -v error -y -i {} -c:v flv -b:v 128k -c:a libmp3lame -b:a 64k '$work/out3/{/.}.flv'")
done
for k in 0 1 2 3; do
  printf '%-44s' "${names[$k]}"
  for r in $(seq 1 "$rounds"); do printf '%8s' "${times[$k,$r]}"; done
  printf '%8s\n' "$(good "$work/out$k")/$files"
done
echo "JSON lines collected: $(wc -l < "$work/results.jsonl"), converted: $(grep -c '"result":"converted"' "$work/results.jsonl")"
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
