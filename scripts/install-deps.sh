# Sourced by run.sh and test.sh: installs the Debian packages that are missing,
# the ones every build needs and any named as arguments.
quorvan_install_deps() {
  local packages=("$@" g++ cmake ninja-build pkg-config
    libgtest-dev libbenchmark-dev
    libssl-dev libcrypto++-dev libbotan-2-dev
    qt6-base-dev qt6-base-dev-tools qt6-translations-l10n
    fonts-dejavu-core xvfb xauth)
  local missing=()
  local p
  for p in "${packages[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed"; then
      missing+=("$p")
    fi
  done
  [ ${#missing[@]} -eq 0 ] && return 0
  local sudo=()
  [ "$(id -u)" -ne 0 ] && sudo=(sudo)
  echo "Installing: ${missing[*]}"
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
    "${missing[@]}"
}
