#!/usr/bin/env bash
# Every helper thread of the program comes from core/crew: no other file of
# the library starts one (a std::thread, std::jthread, std::async or
# pthread_create), so ThreadSanitizer's runs and the limit of the usable
# processors cover them all.
# Usage: check_threads.sh SOURCE_DIR
set -euo pipefail
cd "$1"
found=$(grep -HnE 'std::(j?thread)\b[^:]|std::async|pthread_create' \
          app/*.cpp app/*.h core/*.cpp core/*.h devices/*.cpp devices/*.h dialogs/*.cpp \
          dialogs/*.h input/*.cpp input/*.h params/*.cpp params/*.h plot/*.cpp plot/*.h \
          xtb/*.cpp xtb/*.h 2>/dev/null | grep -vE '^core/crew\.(cpp|h):' || true)
if [ -n "$found" ]; then
  echo "Threads started outside core/crew:"
  echo "$found"
  exit 1
fi
