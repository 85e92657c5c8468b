// The updater facility's script.
(() => {
  "use strict";
  const chamar = (comando, args) => window.shell.invoke("shell:updater." + comando, args);
  Object.defineProperty(window.shell, "updater", {
    enumerable: true,
    value: Object.freeze({
      check: () => chamar("check", {}),
      downloadAndInstall: () => chamar("download_and_install", {}),
    }),
  });
})();
