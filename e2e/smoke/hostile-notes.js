// Runs inside the real window for scripts/window-hostile-notes.sh: reports
// where the editor is, whether the text typed at the end of a note made of
// tens of thousands of brackets has arrived, and which of a note's pictures
// the live preview shows.
(async () => {
  const editor = () => document.querySelector(".editor-pane:not([hidden]) .cm-content");
  try {
    for (let i = 0; i < 300 && !editor(); i++) await sleep(100);
    if (!editor()) return report("error no editor");
    report(`editor-at ${at(editor())}`);
    let last = "";
    setInterval(() => {
      const text = editor()?.textContent ?? "";
      const shown = [...document.querySelectorAll(".cm-md-image img")].filter((img) => img.complete && img.naturalWidth > 0);
      const missing = [...document.querySelectorAll(".cm-md-image-missing")].map((m) => m.textContent);
      const line =
        `state length=${text.length} tail=[${text.slice(-6)}] focused=${document.activeElement === editor()}` +
        ` pictures=${shown.map((img) => img.alt).join(",")} missing=${missing.join(",")}`;
      if (line !== last) report((last = line));
    }, 200);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
