#!/usr/bin/env bash
# Messages per second on the same real messages: brimwell-cli classify (one
# process over all files, parse and classification included, its learning
# stage trained on the same quarter of the corpus as bogofilter), bogofilter -B
# with a word list trained on part of the corpus, and SpamAssassin with local
# tests only, through a local spamd when there is one (a sample: it is slow).
# Needs Debian's bogofilter (./setup.sh packages installs it) and, for the
# last row, spamassassin, spamd and spamc.
#
# Usage: bench/compare_classifiers.sh [CORPUS_DIR] [SA_SAMPLE]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
corpus=${1:-$here/../shared/corpus/csdmc}
sample=${2:-100}
cli=$here/build/cli/brimwell-cli
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mapfile -t files < <(find "$corpus" -name '*.eml' | sort)
n=${#files[@]}
rate() { awk -v n="$1" -v s="$2" 'BEGIN { printf "%8.0f messages/s  (%d messages in %.2f s)\n", n / s, n, s }'; }
elapsed() { local start=$(date +%s.%N); "$@" > /dev/null 2>&1 || true; echo "$(date +%s.%N) - $start" | bc; }

mapfile -t clean_quarter < <(find "$corpus/ham" -name '*.eml' | sort | awk 'NR % 4 == 0')
mapfile -t junk_quarter < <(find "$corpus/spam" -name '*.eml' | sort | awk 'NR % 4 == 0')
"$cli" learn --data-dir "$work/data" --clean "${clean_quarter[@]}" --junk "${junk_quarter[@]}" > /dev/null
printf '%-14s ' brimwell
rate "$n" "$(elapsed taskset -c 0 "$cli" classify --data-dir "$work/data" "${files[@]}")"

if command -v bogofilter > /dev/null; then
    # Train on every fourth message, then classify them all in one process.
    mkdir -p "$work/bogo"
    find "$corpus/spam" -name '*.eml' | sort | awk 'NR % 4 == 0' | xargs cat | bogofilter -d "$work/bogo" -M -s
    find "$corpus/ham" -name '*.eml' | sort | awk 'NR % 4 == 0' | xargs cat | bogofilter -d "$work/bogo" -M -n
    printf '%s\n' "${files[@]}" > "$work/list"
    printf '%-14s ' bogofilter
    rate "$n" "$(elapsed taskset -c 0 bogofilter -d "$work/bogo" -B "${files[@]}")"
fi

if command -v spamd > /dev/null && command -v spamc > /dev/null; then
    # A local spamd (network tests off), fed one message at a time by spamc.
    port=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
    spamd -L -i 127.0.0.1 -p "$port" -u nobody --syslog=stderr --pidfile "$work/spamd.pid" -d -m 1 2> "$work/spamd.log"
    trap 'kill "$(cat "$work/spamd.pid")" 2>/dev/null; rm -rf "$work"' EXIT
    for _ in $(seq 50); do spamc -p "$port" -c < /dev/null > /dev/null 2>&1 && break; sleep 0.2; done
    subset=("${files[@]:0:$sample}")
    printf '%-14s ' spamassassin
    rate "${#subset[@]}" "$(elapsed bash -c 'p=$1; shift; for f in "$@"; do spamc -p "$p" -c < "$f"; done' _ "$port" "${subset[@]}")"
elif command -v spamassassin > /dev/null; then
    subset=("${files[@]:0:$sample}")
    printf '%-14s ' spamassassin
    rate "${#subset[@]}" "$(elapsed bash -c 'for f in "$@"; do spamassassin -L -t < "$f"; done' _ "${subset[@]}")"
fi
