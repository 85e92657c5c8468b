document.title = "pronto";
