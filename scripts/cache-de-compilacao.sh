# Sourced by the build scripts: when ccache is installed, sets `lancador` to the
# CMake arguments that compile through it (else to nothing), so repeated runs
# on one machine reuse compiled objects, also from a fresh clone elsewhere.
lancador=()
if command -v ccache >/dev/null 2>&1; then
  # A stable place outside the clone; a CCACHE_DIR already set wins.
  export CCACHE_DIR="${CCACHE_DIR:-${XDG_CACHE_HOME:-$HOME/.cache}/quorvel-ccache}"
  # Paths under the clone are hashed relative to it, and the build folder is
  # left out of the hash, so another clone's objects count as the same.
  export CCACHE_BASEDIR="${CCACHE_BASEDIR:-$(pwd)}"
  export CCACHE_NOHASHDIR=1
  lancador=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
