// The URL-opener facility's script.
(() => {
  "use strict";
  const chamar = (comando, args) => window.shell.invoke("shell:opener." + comando, args);
  Object.defineProperty(window.shell, "opener", {
    enumerable: true,
    value: Object.freeze({
      openUrl: (url) => chamar("open_url", { url }),
      openPath: (path) => chamar("open_path", { path }),
    }),
  });
})();
