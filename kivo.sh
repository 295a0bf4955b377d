#!/usr/bin/env bash
# KivoLathe set-up, build, test and start.
#   bash kivo.sh test   install what is missing, build, run every test (GUI tests under xvfb-run)
#   bash kivo.sh run    install what is missing, build, start KivoLathe
#   bash kivo.sh build  install what is missing and build only
#   bash kivo.sh fuzz [seconds]  fuzz every file reader and the calculation that long (default
#                       600 s per harness); new crash files are kept in fuzz/regressions/<harness>/
# Run as root on a fresh Debian 12 machine; safe and quick to repeat.
set -euo pipefail
cd "$(dirname "$0")"

JOBS=$(nproc 2>/dev/null || echo 4)
BUILD=build
SAN_BUILD=build-san
TSAN_BUILD=build-tsan
FUZZ_BUILD=build-fuzz

PACKAGES=(cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev
          qt6-base-dev libqt6opengl6-dev
          # Qt's window-system layer: the main window's frame, its place and the screen's
          # available area in device pixels, and Qt's own rounding of the program's pixels to them
          qt6-base-private-dev
          libgl-dev libglu1-mesa-dev libgl1-mesa-dri
          libmeshoptimizer-dev libcgal-dev   # two side-by-side benchmarks (bench/), never the program
          xvfb xauth locales python3
          # the window manager that the tests about the screen run under as well (every desktop
          # has one: a title bar and borders around each window), xprop to see that it manages the
          # screen, and the X client library through which the tests ask the X server where a
          # window and its frame lie (tests/support/on_own_screen.sh, tests/support/x11)
          openbox x11-utils libxcb1-dev
          xdg-utils      # xdg-open: help pages, the manual and text files open in the desktop's programs
          poppler-utils  # pdftotext: the test reads the text of the manual built with the program
          # a GNOME desktop's MIME handling (gio, the MIME database) for the test that text files
          # open in the text editor where the MIME tables take *.nc for netCDF data
          libglib2.0-bin shared-mime-info
          # the shared libraries of LinuxCNC's rs274, which the tests unpack (see prepare_rs274)
          libboost-python1.74.0 libpython3.11 libedit2 libtirpc3
          # clang, its libFuzzer runtime and the symbolizer of its reports (the fuzzing harnesses)
          clang libclang-rt-14-dev llvm)

# LinuxCNC's G-code interpreter rs274 reads every kind of NC program the writer makes
# (test_post_rs274). Its package is fetched and unpacked here, never installed.
RS274_PACKAGE=linuxcnc-uspace
RS274_DIR=$BUILD/rs274

install_missing() {
    local missing=()
    for p in "${PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "ok installed" || missing+=("$p")
    done
    if [ ${#missing[@]} -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        export DEBIAN_FRONTEND=noninteractive
        apt-get update -qq
        apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
    # A comma-decimal locale for the test that numbers never follow the user's locale.
    if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
        sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
        grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
        locale-gen >/dev/null
    fi
}

# Fetches the interpreter's package once (the file is kept in $RS274_DIR and used again), unpacks
# it with dpkg -x and exports KL_RS274_ROOT for the tests. When the package cannot be had, this
# says so and the test that needs the interpreter fails with the same explanation: never skipped.
prepare_rs274() {
    mkdir -p "$RS274_DIR"
    local dir debs
    dir=$(cd "$RS274_DIR" && pwd)
    export KL_RS274_ROOT="$dir/root"
    shopt -s nullglob
    debs=("$dir"/${RS274_PACKAGE}_*.deb)
    shopt -u nullglob
    if [ ${#debs[@]} -gt 0 ] && ! dpkg-deb --info "${debs[0]}" >/dev/null 2>&1; then
        rm -f "${debs[@]}" # a damaged download is fetched again
        debs=()
    fi
    if [ ${#debs[@]} -eq 0 ]; then
        rm -rf "$dir/download" "$dir/root"
        mkdir -p "$dir/download"
        if ! (cd "$dir/download" && { apt-get download -qq -o APT::Sandbox::User=root "$RS274_PACKAGE" ||
                { apt-get update -qq && apt-get download -qq -o APT::Sandbox::User=root "$RS274_PACKAGE"; }; }); then
            rm -rf "$dir/download"
            echo "NOT AVAILABLE: the package $RS274_PACKAGE (LinuxCNC's rs274 G-code interpreter) could not" \
                 "be downloaded with apt-get; the NC-program test test_post_rs274 will fail." >&2
            return 0
        fi
        mv "$dir"/download/*.deb "$dir"/
        rmdir "$dir/download"
        shopt -s nullglob
        debs=("$dir"/${RS274_PACKAGE}_*.deb)
        shopt -u nullglob
    fi
    if [ ! -x "$dir/root/usr/bin/rs274" ]; then
        rm -rf "$dir/root"
        dpkg -x "${debs[0]}" "$dir/root"
    fi
    local missing
    missing=$(LD_LIBRARY_PATH="$dir/root/usr/lib" ldd "$dir/root/usr/bin/rs274" 2>&1 | grep 'not found' || true)
    if [ -n "$missing" ]; then
        echo "rs274 lacks shared libraries (add their packages to PACKAGES in kivo.sh):" >&2
        echo "$missing" >&2
    fi
}

configure() { # dir, extra cmake args...: configures a build folder once
    local dir=$1; shift
    if [ ! -f "$dir/build.ninja" ]; then
        cmake -S . -B "$dir" -G Ninja "$@"
    fi
}

configure_and_build() { # dir, extra cmake args...
    configure "$@"
    cmake --build "$1" -j "$JOBS"
}

run_tests() {
    export LIBGL_ALWAYS_SOFTWARE=1 QT_QPA_PLATFORM=xcb
    configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    prepare_rs274
    xvfb-run -a -s "-screen 0 1280x1024x24" \
        ctest --test-dir "$BUILD" -j "$JOBS" --output-on-failure --timeout 600
    # The computing libraries once more under the address and undefined-behaviour sanitizers.
    configure_and_build "$SAN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKL_GUI=OFF -DKL_BENCH=OFF -DKL_SANITIZE=ON
    ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
        ctest --test-dir "$SAN_BUILD" -j "$JOBS" --output-on-failure --timeout 900
    # The work that runs on several cores once more under the thread sanitizer: the compensation,
    # finishing a mesh and the file readers that read in parts.
    configure "$TSAN_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKL_GUI=OFF -DKL_BENCH=OFF -DKL_TSAN=ON
    cmake --build "$TSAN_BUILD" -j "$JOBS" --target test_lathe test_TriMesh test_scan
    TSAN_OPTIONS=halt_on_error=1 \
        ctest --test-dir "$TSAN_BUILD" -j "$JOBS" --output-on-failure --timeout 900 \
        -R '^(Cylradiuscomp|Hcyltcomp|Hcylsawtcomp|Clipdiverse|IdenticalResults|FinishingIdentical)\.|^(Stl|Objlib|Plylib)\..*(LargeFile|InParts)|^ParallelParts\.(Every|Calls)'
    # Every file reader and the calculation under libFuzzer: the seeds and the kept reproducers,
    # then a fixed run.
    build_fuzz
    fuzz/run.sh ci "$FUZZ_BUILD"
}

build_fuzz() { # the fuzzing harnesses and their seed corpora (clang)
    configure "$FUZZ_BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKL_GUI=OFF -DKL_BENCH=OFF -DKL_FUZZ=ON \
        -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
    cmake --build "$FUZZ_BUILD" -j "$JOBS" --target fuzz_all
}

start_program() {
    configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo
    local exe="$BUILD/app/KivoLathe"
    if [ ! -x "$exe" ]; then
        echo "$exe was not built; see the build messages above." >&2
        exit 1
    fi
    if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
        echo "There is no display here. To run KivoLathe without one:" >&2
        echo "  xvfb-run -a -s '-screen 0 1280x1024x24' $exe" >&2
        exit 1
    fi
    exec "$exe" "$@"
}

cmd=${1:-test}
shift || true
install_missing
case "$cmd" in
    test) run_tests ;;
    run) start_program "$@" ;;
    build) configure_and_build "$BUILD" -DCMAKE_BUILD_TYPE=RelWithDebInfo ;;
    fuzz) build_fuzz && fuzz/run.sh long "$FUZZ_BUILD" "${1:-600}" ;;
    *) echo "usage: bash kivo.sh test|run|build|fuzz [seconds]" >&2; exit 2 ;;
esac
