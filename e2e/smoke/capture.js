// Runs inside the real window for scripts/window-capture.sh: points the
// Knowledge Base at the test's folder (then reloads once so the shortcuts
// follow the settings), then reports the active note's name and text.
(async () => {
  try {
    const root = "__KB_ROOT__";
    if (localStorage.getItem("zudoze.kb.root") !== root) {
      localStorage.setItem("zudoze.kb.root", root);
      location.reload();
      return;
    }
    for (let i = 0; i < 200 && !document.querySelector(".cm-content"); i++) await sleep(100);
    await sleep(1500); // the shortcuts register once the shell has started
    report("ready");
    let last = "";
    let shown = false;
    setInterval(() => {
      const tab = document.querySelector('[role="tab"][aria-selected="true"]');
      const text = document.querySelector(".editor-pane:not([hidden]) .cm-content")?.textContent ?? "";
      const line = `state tab=[${tab?.textContent?.trim() ?? ""}] text=[${text}] status=[${
        document.querySelector('[data-testid="status-message"]')?.textContent ?? ""
      }]`;
      if (line !== last) report((last = line));
      // After the inbox capture, show the Knowledge Base with the new entry open.
      if (line.includes("Saved to the Knowledge Base inbox") && !shown) {
        shown = true;
        document.querySelector('[aria-label="Knowledge Base"]')?.click();
        setTimeout(() => {
          document.querySelector(".kb-entry")?.click();
          setTimeout(() => report(`kb-view title=[${document.querySelector(".kb-field-title")?.value ?? ""}] entries=${document.querySelectorAll(".kb-entry").length}`), 800);
        }, 800);
      }
    }, 100);
  } catch (e) {
    report(`error ${e}`);
  }
})();
