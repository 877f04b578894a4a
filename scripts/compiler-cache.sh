# Sourced by the build scripts: the compiler cache (ccache, installed by
# setup.sh) for a build configured with CMake. Sets ccache_launcher to the
# CMake options that build through it (none without ccache).
#
# Paths are cached relative to the checkout (base_dir, without the build
# folder's path in the hash), so that a fresh clone elsewhere on the
# machine reuses what was compiled for the same sources. The cache holds at
# least 8 GB (a larger size configured already is kept): the two CI builds
# of a commit take well under 1 GB of it, so those of the previous commits
# are still there.
ccache_launcher=()
if command -v ccache >/dev/null 2>&1; then
    export CCACHE_BASEDIR=${CCACHE_BASEDIR:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
    export CCACHE_NOHASHDIR=${CCACHE_NOHASHDIR:-1}
    size=$(ccache -k max_size 2>/dev/null || echo unknown)
    case $size in
        0|*T) ;;   # no limit, or a larger one
        *G) [ "${size%%.*}" -ge 8 ] 2>/dev/null || export CCACHE_MAXSIZE=8G ;;
        *) export CCACHE_MAXSIZE=8G ;;
    esac
    ccache_launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
