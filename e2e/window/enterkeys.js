// Runs inside the real window for scripts/window-enterkeys.sh: focuses the
// empty note for the test's typing, then reports when it has been saved.
(async () => {
  try {
    const content = await until(() => document.querySelector(".editor-pane:not([hidden]) .cm-content"));
    if (!content) return report("error no editor");
    content.focus();
    await sleep(300);
    report("ready");
    await until(() => !document.querySelector('[role="tab"][aria-selected="true"] .tab-dirty') && content.textContent.includes("after"), 20000);
    report("saved");
  } catch (e) {
    report(`error ${e}`);
  }
})();
