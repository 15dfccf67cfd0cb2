// Runs inside the real window for scripts/window-editor-modes.sh: reports
// where the editor and the mode buttons are, then every change of the
// editor's text, caret line and focus.
(async () => {
  const editor = () => document.querySelector(".editor-pane:not([hidden]) .cm-content");
  const button = (name) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === name);
  try {
    for (let i = 0; i < 200 && !(editor() && button("Source")); i++) await sleep(100);
    if (!editor()) return report("error no editor");
    report(`editor-at ${at(editor())}`);
    for (const name of ["Live", "Source", "Reading"]) report(`button ${name} ${at(button(name))}`);
    let last = "";
    setInterval(() => {
      const content = editor();
      const line = `state text=[${content?.textContent ?? ""}] focused=${document.activeElement === content} mode=${
        document.querySelector(".editor-pane:not([hidden]) .editor-host")?.dataset.mode
      }`;
      if (line !== last) report((last = line));
    }, 100);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
