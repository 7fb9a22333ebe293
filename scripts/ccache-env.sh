# Sourced by the build scripts: the compiler cache's settings.
# The cache is shared by every checkout and build tree of the user; ccache
# rewrites absolute paths under CCACHE_BASEDIR (this checkout's root) into
# relative ones, so a checkout at another path gets the same hits. The settings
# that precompiled headers need go with the compiler command
# (cmake/VandrileBuildSpeed.cmake), so builds started by hand have them too.
export CCACHE_BASEDIR="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)"
export CCACHE_DIR="${CCACHE_DIR:-$HOME/.cache/vandrile-ccache}"
