#!/usr/bin/env bash
# Installs the Debian packages Lirenta needs:
#
#   tools/setup.sh          everything: building, running, every test and benchmark
#   tools/setup.sh --run    only what building and running the editor needs
#
# Idempotent: when everything is present it installs nothing and prints nothing.
set -euo pipefail

# Building and running the editor, its language data, demo voices, demo song
# and user guide page.
RUN_PACKAGES=(
  # toolchain, with the compiler cache and LLVM's linker (faster than GNU's)
  build-essential cmake ninja-build pkg-config ccache lld
  # engine
  liblua5.3-dev lua5.3 libcjson-dev
  # JUCE and the libraries it links from the system
  juce-modules-source libflac-dev libvorbis-dev libogg-dev libpng-dev libjpeg-dev zlib1g-dev
  libasound2-dev libfreetype-dev libfontconfig1-dev libx11-dev libxrandr-dev libxinerama-dev
  libxcursor-dev libxcomposite-dev libxext-dev libgl-dev libcurl4-openssl-dev
  # the note preview's sampler, and JACK 2's headers (JUCE's JACK device): the
  # headers of JACK 1 (libjack-dev, the first choice of libfluidsynth-dev)
  # cannot be installed beside JACK 2's library
  libfluidsynth-dev libjack-jackd2-dev
  # the note preview's General MIDI sound font when the application folder has none
  timgm6mb-soundfont
  # a CJK font: the editor draws every glyph from one typeface, and kana and
  # hanzi need one that has them
  fonts-noto-cjk
  # the splash screen's status font, built into the editor
  ttf-bitstream-vera
  # project files (JSON) and score files (XML)
  rapidjson-dev libexpat1-dev
  # the plug-in's VST 2 form (configured with the editor): VST 2 headers
  # written without the SDK (GPL-3)
  fst-dev
  # language data (tools/langdata/build_lang_data.py reads their files)
  python3 festlex-cmu edict unicode-data
  # the demo song's instrumental (made with sox) and the user guide page
  sox python3-markdown
  # a virtual screen for a machine without one (the run command suggests it)
  xvfb xauth
)

# The tests, benchmarks and fuzz targets on top of those.
TEST_PACKAGES=(
  git clang libclang-rt-14-dev
  libgtest-dev libgmock-dev libbenchmark-dev libfftw3-dev
  python3-numpy python3-scipy python3-mido espeak-ng praat libpng-tools
  # a CPU load to run the suite under (its waits must hold on a busy machine)
  stress-ng
  # the editor's start-and-quit check and the end-to-end test: window names,
  # the window manager's close request, a small window manager (title bars)
  xdotool python3-xlib wmctrl openbox
  # the editor's import test engraves its MIDI song with LilyPond
  lilypond
  # the audio tests' JACK server (dummy backend) and the editor's playback
  # recorded from it
  jackd2 jack-capture
  # the demo voices' intelligibility test (speech recogniser and its English model)
  pocketsphinx pocketsphinx-en-us
  # the plug-in's LV2 bundle as lilv reads it, and validated against the LV2
  # specifications (sord_validate)
  lilv-utils lv2-dev sordi
  # third-party hosts for the plug-in: jalv (LV2 under JACK), Ardour 7
  # (headless through ardour7-lua, its VST 2 and VST3 scanners)
  jalv ardour
  # the MP3 conversion's tests (an encoder and a reference decoder)
  lame mpg123
  # the JSON parser the project-file benchmark compares
  libsimdjson-dev
)

PACKAGES=("${RUN_PACKAGES[@]}")
case "${1:-}" in
  --run) ;;
  "") PACKAGES+=("${TEST_PACKAGES[@]}") ;;
  *) echo "usage: $0 [--run]" >&2; exit 2 ;;
esac

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  SUDO=""
  if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi
  export DEBIAN_FRONTEND=noninteractive
  $SUDO apt-get update -qq
  $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
