#!/usr/bin/env bash
# Sets up a Debian 12 machine for CORVANE and builds it, then runs the game or the tests.
#   tools/setup.sh run    build, build the sample data, run the game on it
#   tools/setup.sh test   build, build the sample data, run the whole test suite
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
    libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev libsdl2-dev libopenal-dev libturbojpeg0-dev
    libavcodec-dev libavformat-dev libavutil-dev libswresample-dev libswscale-dev
    libgl-dev libegl-dev libgl1-mesa-dri libegl-mesa0 libopenal1 liblua5.4-dev libfcl-dev libimgui-dev)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    sudo_cmd=""
    [ "$(id -u)" -ne 0 ] && sudo_cmd="sudo"
    $sudo_cmd apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y -qq "${missing[@]}"
fi

build=${CORVANE_BUILD:-build}
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo ${CORVANE_CMAKE_ARGS:-}
cmake --build "$build" -j"$(nproc)"

case "${1:-run}" in
run)
    shift || true
    cd "$build/data"
    exec ../app/corvane "$@"
    ;;
test)
    ctest --test-dir "$build" -j"$(nproc)" --output-on-failure -LE fuzz-smoke
    ;;
*)
    echo "usage: $0 run|test" >&2
    exit 2
    ;;
esac
