#!/usr/bin/env bash
# One step for everything: install what is missing, configure, build, then
#   ./setup.sh packages  only install what is missing
#   ./setup.sh build   only build
#   ./setup.sh run     build and start the desktop program
#   ./setup.sh test    build and run the whole test suite
#   ./setup.sh sanitize  the tests again (the window tests offscreen among them),
#                        built with AddressSanitizer, UndefinedBehaviorSanitizer
#                        and LeakSanitizer
#   ./setup.sh gcc     build everything once more with GCC (build-gcc/), warnings
#                      as errors; runs nothing
#   ./setup.sh deb     the Debian package from a Release build (build-release/),
#                      its programs stripped
set -euo pipefail
cd "$(dirname "$0")"
action=${1:-build}
shift || true

missing_packages() {
    local pkg
    for pkg in $(grep -v '^\s*#' packages.txt); do
        if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
            echo "$pkg"
        fi
    done
}

install_packages() {
    local missing
    missing=$(missing_packages)
    [ -z "$missing" ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo=sudo
    echo "Installing: $missing"
    $sudo apt-get update -q
    # shellcheck disable=SC2086
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q --no-install-recommends $missing
}

build() {
    cmake -S . -B build -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=clang++ \
        -DBRIMWELL_WERROR=ON
    cmake --build build
}

sanitize() {
    cmake -S . -B build-sanitize -G Ninja \
        -DCMAKE_BUILD_TYPE=Debug \
        -DCMAKE_CXX_COMPILER=clang++ \
        -DBRIMWELL_WERROR=ON -DBRIMWELL_FUZZ=OFF -DBRIMWELL_BUILD_BENCH=OFF -DBRIMWELL_BUILD_UI=ON \
        -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer" \
        -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
    cmake --build build-sanitize
    cd build-sanitize && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        LSAN_OPTIONS="suppressions=$PWD/../tests/lsan.supp" QT_QPA_PLATFORM=offscreen \
        exec ctest --output-on-failure -j "$(nproc)" "$@"
}

# The same sources through the other compiler: each finds faults the other
# lets pass. No fuzz targets here, they need clang's libFuzzer.
gcc_build() {
    cmake -S . -B build-gcc -G Ninja \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        -DCMAKE_CXX_COMPILER=g++ \
        -DBRIMWELL_WERROR=ON
    cmake --build build-gcc
}

# What users install: optimised, without the debug information of the
# development builds (cpack strips the programs), and without tests.
deb() {
    cmake -S . -B build-release -G Ninja \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_CXX_COMPILER=clang++ \
        -DBRIMWELL_WERROR=ON -DBRIMWELL_BUILD_TESTS=OFF -DBRIMWELL_BUILD_BENCH=OFF
    cmake --build build-release
    (cd build-release && cpack -G DEB)
    local package unpacked
    package=$(ls -t build-release/brimwell_*.deb | head -1)
    unpacked=$(mktemp -d)
    dpkg-deb -x "$package" "$unpacked"
    if file "$unpacked"/usr/bin/* | grep 'not stripped'; then
        rm -rf "$unpacked"
        echo "$package: a program in it is not stripped" >&2
        exit 1
    fi
    rm -rf "$unpacked"
    echo "$package"
}

install_packages
case "$action" in
    packages) exit 0 ;;
    sanitize) sanitize "$@" ;;
    gcc) gcc_build; exit 0 ;;
    deb) deb; exit 0 ;;
esac
build
case "$action" in
    build) ;;
    run) exec build/ui/brimwell "$@" ;;
    test) cd build && exec ctest --output-on-failure -j "$(nproc)" "$@" ;;
    *) echo "usage: $0 [packages|build|run|test|sanitize|gcc|deb]" >&2; exit 2 ;;
esac
