#!/usr/bin/env bash
# Installs what the project needs on Debian 12 and is a no-op when everything is there.
# Usage: tools/bootstrap.sh [run|test|bench|package]
set -euo pipefail

purpose=${1:-run}

packages=(
  cmake ninja-build make g++ pkg-config python3 locales
  qt6-base-dev qt6-svg-dev qt6-multimedia-dev fonts-ipafont-gothic qt6-translations-l10n libxcb1-dev
  nlohmann-json3-dev libfftw3-dev libeigen3-dev libsndfile1-dev
  libyaml-cpp-dev libtinyxml2-dev
)
case "$purpose" in
  run) ;;
  test)
    packages+=(libgtest-dev libgmock-dev clang clang-format libclang-rt-14-dev xvfb xauth xdotool x11-utils sox
      bindfs dosfstools exfatprogs exfat-fuse
      imagemagick libbenchmark-dev poppler-utils clang-tidy fluxbox
      desktop-file-utils appstream groff-base man-db bash-completion dpkg-dev file librsvg2-bin time
      python3-scipy python3-numpy python3-yaml python3-mpmath sndfile-programs flac
      python3-soundfile pulseaudio pulseaudio-utils)
    ;;
  bench)
    # linux-perf: not run by bench/run.sh, but what its rows are profiled with.
    packages+=(libbenchmark-dev python3-scipy python3-numpy sox time sndfile-programs flac
      xvfb xauth x11-utils xdotool openbox libx11-dev libxtst-dev linux-perf)
    ;;
  package)
    # The release preset builds the benchmarks too; CPack reads the programs' libraries
    # with dpkg-shlibdeps, which needs file.
    packages+=(libbenchmark-dev dpkg-dev file)
    ;;
  *)
    echo "bootstrap: unknown purpose '$purpose'" >&2
    exit 2
    ;;
esac

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  sudo_cmd=(sudo)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
    missing+=("$p")
  fi
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "bootstrap: installing ${missing[*]}"
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The tests read numbers under a comma-decimal locale.
if [ "$purpose" = test ] && ! locale -a 2>/dev/null | grep -qix 'de_DE.utf8'; then
  echo "bootstrap: generating the de_DE.UTF-8 locale"
  if [ -f /etc/locale.gen ] && grep -q 'de_DE.UTF-8 UTF-8' /etc/locale.gen; then
    "${sudo_cmd[@]}" sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
  else
    echo 'de_DE.UTF-8 UTF-8' | "${sudo_cmd[@]}" tee -a /etc/locale.gen >/dev/null
  fi
  "${sudo_cmd[@]}" locale-gen >/dev/null
fi
