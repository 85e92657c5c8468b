// Marks when the page's first script ran.
window.primeiroScript = performance.now();
