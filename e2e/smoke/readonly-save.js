// Runs inside the real window for scripts/window-readonly-save.sh: reports
// where the editor is, the status line, and the question a refused save asks.
(async () => {
  const editor = () => document.querySelector(".editor-pane:not([hidden]) .cm-content");
  try {
    for (let i = 0; i < 300 && !editor(); i++) await sleep(100);
    if (!editor()) return report("error no editor");
    report(`editor-at ${at(editor())}`);
    let last = "";
    setInterval(() => {
      const status = document.querySelector('[data-testid="status-message"]')?.textContent ?? "";
      const question = document.querySelector(".prompt-dialog .dialog-title")?.textContent ?? "";
      const button = document.querySelector(".prompt-dialog .dialog-actions .btn-primary")?.textContent ?? "";
      const line = `state status=[${status}] question=[${question}] button=[${button}]`;
      if (line !== last) report((last = line));
    }, 200);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
