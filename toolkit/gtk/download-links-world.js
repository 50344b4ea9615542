// The host's script world in every frame. A link's download name with a line break makes the engine drop
// the download without a word, so each control character in it becomes "_" (as the engine does with a
// server's name) before the click's default action reads the name: once as the click starts, and once
// more after the page's own handlers ran.
(function () {
  const controls = /[\u0000-\u001f\u007f-\u009f]/g;
  const clean = function (event) {
    const path = event.composedPath();
    for (let i = 0; i < path.length; ++i) {
      const node = path[i];
      if (node.nodeType !== Node.ELEMENT_NODE || (node.localName !== "a" && node.localName !== "area"))
        continue;
      const name = node.getAttribute("download");
      if (name !== null) {
        const cleaned = name.replace(controls, "_");
        if (cleaned !== name)
          node.setAttribute("download", cleaned);
      }
      return;
    }
  };
  window.addEventListener("click", clean, true);
  window.addEventListener("click", clean, false);
})();
