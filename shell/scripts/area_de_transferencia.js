// The clipboard facility's script: its calls reach the shell, which refuses
// those the page is not granted.
(() => {
  "use strict";
  const chamar = (comando, args) => window.shell.invoke("shell:clipboard." + comando, args);
  Object.defineProperty(window.shell, "clipboard", {
    enumerable: true,
    value: Object.freeze({
      writeText: (text) => chamar("write_text", { text }),
      readText: () => chamar("read_text", {}),
    }),
  });
})();
