// The note renderer: the Markdown subset as a table of note text → the
// elements it makes, the links that open only through the native side, and
// hostile notes that render whole.
"use strict";

const assert = require("node:assert/strict");
const { test } = require("node:test");
const { abrir, conectado } = require("./apoio/pagina");
const { notasHostis, notasExtremas } = require("./apoio/notas_hostis");
const { saida, resposta } = require("./apoio/registros");

const html = (p, textoNota) =>
  p.page.evaluate(
    (s) =>
      markdown(s)
        .map((el) => el.outerHTML)
        .join(""),
    textoNota,
  );

const BLOCOS = [
  ["", ""],
  [
    "<b>x</b> &amp; <script>alert(1)</script>",
    "<p>&lt;b&gt;x&lt;/b&gt; &amp;amp; &lt;script&gt;alert(1)&lt;/script&gt;</p>",
  ],
  [
    "# a\n## b\n### c\n###### d\n####### e\n#f",
    "<h3>a</h3><h3>b</h3><h4>c</h4><h4>d</h4><p>####### e<br>#f</p>",
  ],
  ["# ", "<h3></h3>"],
  ["  # a\n  > b\n  - c", "<p>  # a<br>  &gt; b</p><ul><li>c</li></ul>"],
  ["- a\n1. b\n- c", "<ul><li>a</li></ul><ol><li>b</li></ol><ul><li>c</li></ul>"],
  ["7. a\n9) b\n\n3. c", "<ol><li>a</li><li>b</li></ol><ol><li>c</li></ol>"],
  ["* a\n+ b\ntexto", "<ul><li>a</li><li>b</li></ul><p>texto</p>"],
  [
    "- [ ] a\n- [x] b\n- [X] c\n- [ ]",
    '<ul><li class="tarefa">☐ a</li><li class="tarefa feita">☑ b</li><li class="tarefa feita">☑ c</li><li>[ ]</li></ul>',
  ],
  [
    "> a\n>b\n>  c",
    "<blockquote>a</blockquote><blockquote>b</blockquote><blockquote> c</blockquote>",
  ],
  [
    "| a | b |\n|---|\ndepois\n| c |",
    "<pre>| a | b |\n|---|\n</pre><p>depois</p><pre>| c |\n</pre>",
  ],
  ["antes\n| t |\n- i", "<p>antes</p><pre>| t |\n</pre><ul><li>i</li></ul>"],
  ["```js\n# x\n- *y*\n```\ndepois", "<pre># x\n- *y*\n</pre><p>depois</p>"],
  ["a\n  ```\n# nunca fecha\n- z", "<p>a</p><pre># nunca fecha\n- z\n</pre>"],
  // Lines split at line feeds only: a trailing carriage return spoils the
  // marked forms, while fences, blank lines and tables, tested trimmed, hold.
  [
    "# a\r\n- b\r\n> c\r\n```\r\nx\r\n```\r\n\r\n| t |\r",
    "<p># a\r<br>- b\r<br>&gt; c\r</p><pre>x\r\n</pre><pre>| t |\r\n</pre>",
  ],
];

const INLINE = [
  ["`*a* _b_ [l](http://x)`", "<p><code>*a* _b_ [l](http://x)</code></p>"],
  [
    "**a `c` *e* [l](https://x.y)**",
    '<p><strong>a <code>c</code> <em>e</em> <a title="https://x.y" href="#">l</a></strong></p>',
  ],
  ["*a [l](https://x)*", "<p><em>a [l](https://x)</em></p>"],
  ["snake_case_words e __a__", "<p>snake<em>case</em>words e _<em>a</em>_</p>"],
  // At one position the earlier form wins; a form that fails there lets the next position try.
  ["**x*", "<p>*<em>x</em></p>"],
  ["`a**`b**", "<p><code>a**</code>b**</p>"],
  ["x ** y * z ``", "<p>x ** y * z ``</p>"],
  [
    "![alt](https://i/x.png) ![](HTTP://i/y.png)",
    '<p><a title="https://i/x.png" href="#">alt</a> <a title="HTTP://i/y.png" href="#">HTTP://i/y.png</a></p>',
  ],
  [
    "[m](mailto:a@b) [f](file:///etc/passwd) [j](javascript:alert(1))",
    '<p><a title="mailto:a@b">m</a> <a title="file:///etc/passwd">f</a> <a title="javascript:alert(1">j</a>)</p>',
  ],
  ["[a] (http://x) [b](http://x y) [c]()", "<p>[a] (http://x) [b](http://x y) [c]()</p>"],
  ["1. **a** e `b`", "<ol><li><strong>a</strong> e <code>b</code></li></ol>"],
  // HTML-looking text inside every form stays text: no element but the form's own.
  ["`#include <vector>`", "<p><code>#include &lt;vector&gt;</code></p>"],
  [
    "*<img src=x onerror=alert(1)>* _<b>b</b>_",
    "<p><em>&lt;img src=x onerror=alert(1)&gt;</em> <em>&lt;b&gt;b&lt;/b&gt;</em></p>",
  ],
  [
    '**<a href="https://x">a</a> &amp;**',
    '<p><strong>&lt;a href="https://x"&gt;a&lt;/a&gt; &amp;amp;</strong></p>',
  ],
  [
    "[<form action=x><input></form>](https://x.y)",
    '<p><a title="https://x.y" href="#">&lt;form action=x&gt;&lt;input&gt;&lt;/form&gt;</a></p>',
  ],
  [
    '- [ ] <img src="data:image/png;base64,AA">',
    '<ul><li class="tarefa">☐ &lt;img src="data:image/png;base64,AA"&gt;</li></ul>',
  ],
  ["# <script>alert(1)</script>", "<h3>&lt;script&gt;alert(1)&lt;/script&gt;</h3>"],
  ["> <iframe src=x></iframe>", "<blockquote>&lt;iframe src=x&gt;&lt;/iframe&gt;</blockquote>"],
];

test("as regras do Markdown, bloco a bloco e dentro da linha", async (t) => {
  const p = await abrir(t);
  await p.pronta();
  for (const [entrada, esperado] of [...BLOCOS, ...INLINE])
    assert.equal(await html(p, entrada), esperado, JSON.stringify(entrada));
});

test("um link da nota abre pelo lado nativo e a página não navega; outro esquema não faz nada", async (t) => {
  const p = await abrir(t);
  await p.pronta();
  await p.page.evaluate(() => {
    const caixa = document.createElement("div");
    caixa.id = "teste-nota";
    caixa.append(...markdown("[vivo](https://exemplo.org/a?b=1) e [morto](ftp://x)"));
    document.body.prepend(caixa);
  });
  const endereco = p.page.url();
  await p.$("#teste-nota a >> nth=0").click();
  await p.$("#teste-nota a >> nth=1").click();
  await p.esperarChamada("abrir");
  assert.deepEqual(await p.chamadasDe("abrir"), [{ url: "https://exemplo.org/a?b=1" }]);
  assert.equal(p.page.url(), endereco);
});

// Their time is measured by bench/web/markdown.bench.js; here they must
// render, and the time limit only stops a renderer that hangs.
test("notas hostis de 100 mil caracteres renderizam", { timeout: 120000 }, async (t) => {
  const p = await abrir(t);
  await p.pronta();
  const blocos = await p.page.evaluate(
    (notas) => notas.map((s) => markdown(s).length),
    notasHostis(100000),
  );
  assert.equal(blocos.length, 30);
  assert.ok(
    blocos.every((n) => n > 0),
    String(blocos),
  );
});

// A million blanks: a renderer that tries every split of the run hangs here,
// as the time limit shows; and more nodes than one call takes as arguments.
test(
  "notas extremas renderizam inteiras, também na vista da nota",
  { timeout: 120000 },
  async (t) => {
    const p = await abrir(t, {
      padrao: { estado_app: { ok: conectado() }, precisa_ia: { ok: false } },
    });
    await p.principal();
    const NOS = 133334;
    const [titulo, item, tarefa, formas, blocos] = notasExtremas(1000000, NOS);
    // A separator inside the line spoils the marked forms: each is one plain paragraph.
    for (const s of [titulo, item, tarefa])
      assert.deepEqual(
        await p.page.evaluate(
          (s) => markdown(s).map((b) => [b.tagName, b.childElementCount, b.textContent === s]),
          s,
        ),
        [["P", 0, true]],
      );
    assert.deepEqual(
      await p.page.evaluate(
        (s) => markdown(s).map((b) => [b.tagName, b.querySelectorAll(":scope > em").length]),
        formas,
      ),
      [["P", NOS]],
    );
    await p.responder("pedir", { ok: resposta(saida.nota("Muitos blocos", blocos)) });
    await p.$("#pedido").fill("a nota longa");
    await p.page.keyboard.press("Enter");
    await p.page.waitForSelector("#nota:not([hidden])");
    assert.equal(await p.page.locator("#nota-conteudo > blockquote").count(), NOS);
  },
);
