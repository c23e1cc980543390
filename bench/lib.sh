# Sourced by the bench/*.sh scripts: `bench_build TARGET...` builds benchmark targets and sets $build.
# An existing Release build may be named in QUORVEX_BENCH_BUILD; benchmarks are switched on in it, and
# nothing else of it is reconfigured, so that switching between builds costs no full rebuild.
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build="${QUORVEX_BENCH_BUILD:-$root/build/bench}"

bench_build() {
    if [ -f "$build/CMakeCache.txt" ]; then
        cmake -S "$root" -B "$build" -DQUORVEX_BENCH=ON >/dev/null
    else
        cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVEX_BENCH=ON \
            -DQUORVEX_TESTS=OFF >/dev/null
    fi
    cmake --build "$build" -j2 --target "$@"
}
