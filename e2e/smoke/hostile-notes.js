// Runs inside the real window for scripts/window-hostile-notes.sh: reports
// where the editor is, then whether the text typed at the end of a note made
// of tens of thousands of brackets has arrived.
(async () => {
  const editor = () => document.querySelector(".editor-pane:not([hidden]) .cm-content");
  try {
    for (let i = 0; i < 300 && !editor(); i++) await sleep(100);
    if (!editor()) return report("error no editor");
    report(`editor-at ${at(editor())}`);
    let last = "";
    setInterval(() => {
      const text = editor()?.textContent ?? "";
      const line = `state length=${text.length} tail=[${text.slice(-6)}] focused=${document.activeElement === editor()}`;
      if (line !== last) report((last = line));
    }, 200);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
