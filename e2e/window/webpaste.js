// Runs inside the real window for scripts/window-webpaste.sh: a note whose
// first picture is a web address with escaped parentheses; reports whether the
// editor draws it, then waits for the test's Ctrl+V of web content and reports
// the status the paste ends with.
(async () => {
  try {
    const statusText = () => document.querySelector('[data-testid="status-message"]')?.textContent ?? "";
    const content = await until(() => document.querySelector(".editor-pane:not([hidden]) .cm-content"));
    if (!content) return report("error no editor");
    const img = await until(() => {
      const i = document.querySelector(".cm-md-image img");
      return i && i.complete && i.naturalWidth > 0 ? i : null;
    }, 10000);
    report(`web-picture-drawn ${img ? img.naturalWidth : 0} src=[${document.querySelector(".cm-md-image img")?.getAttribute("src") ?? ""}]`);
    content.focus();
    report("ready");
    const pasted = await until(() => (statusText().startsWith("Pasted") ? statusText() : null));
    report(`paste-status [${pasted}]`);
    await until(() => statusText().startsWith("Saved"));
    report("saved");
  } catch (e) {
    report(`error ${e}`);
  }
})();
