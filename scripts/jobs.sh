# Sourced by the build scripts: sets jobs, the number of compiles or tests run
# at once: one per core, but no more than one per 2 GiB of available memory, as
# the files that use the exact geometry kernel take well over a gigabyte each
# to compile.
jobs=$(nproc)
mem_kib=$(awk '/^MemAvailable:/ {print $2}' /proc/meminfo 2>/dev/null || true)
if [[ -n $mem_kib ]]; then
  mem_jobs=$((mem_kib / (2 * 1024 * 1024)))
  ((mem_jobs >= 1)) || mem_jobs=1
  ((jobs <= mem_jobs)) || jobs=$mem_jobs
fi
unset mem_kib mem_jobs
