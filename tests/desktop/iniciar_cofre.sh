# Sourced inside a private session bus, with HOME and XDG_* pointing at a
# folder of the run: starts a real gnome-keyring as the Secret Service, its
# login keyring created and unlocked with a password given here, so no prompt
# ever shows (an empty password would leave no login keyring to store in, and
# a keyring that the bus starts on demand would ask to be unlocked).
printf 'teste' | gnome-keyring-daemon --unlock --components=secrets >"$XDG_RUNTIME_DIR/keyring.env" 2>&1
for _ in $(seq 100); do
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true' && break
  sleep 0.1
done
