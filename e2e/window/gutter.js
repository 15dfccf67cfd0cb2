// Runs inside the real window for scripts/window-gutter.sh: a note with
// pictures that load after the text; reports how far the line numbers sit
// from their lines once the pictures are in, and again after the test's
// Ctrl+= changed the text size.
(async () => {
  try {
    const pane = () => document.querySelector(".editor-pane:not([hidden])");
    const content = await until(() => pane()?.querySelector(".cm-content"));
    if (!content) return report("error no editor");
    await until(() => [...pane().querySelectorAll(".cm-md-image img")].every((i) => i.complete && i.naturalWidth > 0) && pane().querySelectorAll(".cm-md-image img").length === 3, 10000);
    // The largest distance between a line's top and its number's top, in pixels.
    const drift = () => {
      const lines = [...pane().querySelectorAll(".cm-content > .cm-line")];
      const numbers = [...pane().querySelectorAll(".cm-lineNumbers .cm-gutterElement")].filter((g) => /^\d+$/.test(g.textContent));
      let worst = 0;
      for (const g of numbers) {
        const line = lines[Number(g.textContent) - 1];
        if (line) worst = Math.max(worst, Math.abs(line.getBoundingClientRect().top - g.getBoundingClientRect().top));
      }
      return Math.round(worst);
    };
    await sleep(800);
    report(`drift-pictures ${drift()}`);
    content.focus();
    report("zoom-ready");
    const before = getComputedStyle(content).fontSize;
    await until(() => getComputedStyle(content).fontSize !== before, 5000);
    await sleep(800);
    report(`drift-zoom ${drift()} size=${getComputedStyle(content).fontSize}`);
  } catch (e) {
    report(`error ${e}`);
  }
})();
