#!/usr/bin/env bash
# The tests of the code that runs on several threads (the locks and threads,
# the operating-system layer and its memory pool, change notification's links
# made on two threads at once, the bridge, the topology
# model with its two-models-on-two-threads test, the renderer's property
# sets, attribute sets and context groups with the test that builds scene
# geometry on one thread while another draws, the panels and buffers that drop
# the overlays of a component another thread notifies, the picture decoder
# process's pool with decodes on two threads and one racing the library's
# unload, the call sequences' C++ twins: scenes through the bridge, and
# documents, modules and models) under the thread sanitizer:
# builds the tsan preset's test programs and runs them.
set -euo pipefail
cd "$(dirname "$0")/.."
exec bash scripts/test.sh tsan
