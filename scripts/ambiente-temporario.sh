# Sourced: points HOME and XDG_* at a fresh temporary folder, removed on exit,
# so that nothing touches the person's own keyring, data or cache folders.
temp="$(mktemp -d)"
trap 'rm -rf "$temp"' EXIT
export HOME="$temp/home" XDG_DATA_HOME="$temp/dados" XDG_CACHE_HOME="$temp/cache" \
       XDG_CONFIG_HOME="$temp/config" XDG_RUNTIME_DIR="$temp/run"
mkdir -p "$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
