document.getElementById("propriedade").style.color = "rgb(4, 5, 6)";
window.scriptExternoRodou = true;
