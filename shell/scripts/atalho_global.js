// The global-shortcut facility's script.
(() => {
  "use strict";
  const chamar = (comando, args) => window.shell.invoke("shell:global_shortcut." + comando, args);
  Object.defineProperty(window.shell, "globalShortcut", {
    enumerable: true,
    value: Object.freeze({
      register: (shortcut) => chamar("register", { shortcut }),
      unregister: (shortcut) => chamar("unregister", { shortcut }),
      isRegistered: (shortcut) => chamar("is_registered", { shortcut }),
    }),
  });
})();
