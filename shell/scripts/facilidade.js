// The script of one of the shell's facilities (clipboard, global shortcut, URL
// opener, updater): each method is a shell command, which the shell refuses
// when the page is not granted it.
(() => {
  "use strict";
  const facilidade = __SHELL_FACILIDADE__;
  const metodos = {};
  for (const [nome, [comando, parametros]] of Object.entries(facilidade.metodos))
    metodos[nome] = (...valores) =>
      window.shell.invoke(
        facilidade.prefixo + comando,
        Object.fromEntries(parametros.map((p, i) => [p, valores[i]])),
      );
  Object.defineProperty(window.shell, facilidade.propriedade, {
    enumerable: true,
    value: Object.freeze(metodos),
  });
})();
