# Sourced by the build scripts after "root" is set: fills "launcher" with the CMake options that put
# ccache in front of the compilers. The cache lives outside the checkout (ccache's own folder), so a
# fresh clone on the same machine reuses what earlier builds compiled: paths are taken relative to the
# checkout and the build folder's own path is left out of the hash.
launcher=()
if command -v ccache >/dev/null; then
    export CCACHE_BASEDIR="$root"
    export CCACHE_NOHASHDIR=1
    launcher=(-DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
