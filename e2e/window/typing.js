// Runs inside the real window for scripts/window-typing.sh: tells the test
// where the table cell is and what it holds once the test has pressed Ctrl+A
// and typed in it; then opens the Knowledge Base with a new entry and tells
// the test where its New button, fields and body are, for typing across the
// entry's first autosave.
(async () => {
  const pane = () => document.querySelector(".editor-pane:not([hidden])");
  try {
    const cell = await until(() => pane() && pane().querySelector(".cm-md-tableblock td .cm-md-tablecell[contenteditable]"));
    if (!cell) return report("error no table");
    where("cell", cell);
    report("table-ready");
    // The test clicks the cell, presses Ctrl+A and types "X".
    report(`cell-focused ${!!(await until(() => document.activeElement === cell, 10000))}`);
    await until(() => cell.textContent === "X", 8000);
    report(`cell text=[${cell.textContent}] focused=${document.activeElement === cell} line1=[${pane().querySelector(".cm-line").textContent}]`);
    // The test saves the note; then the Knowledge Base.
    await until(() => !document.querySelector('[role="tab"][aria-selected="true"] .tab-dirty'), 10000);
    byLabel("Knowledge Base").click();
    const newButton = await until(() => [...document.querySelectorAll(".kb-panel-actions button")].find((b) => b.textContent.trim() === "New"));
    if (!newButton) return report("error no New button");
    newButton.click();
    const body = await until(() => document.querySelector(".kb-view-body .cm-content"));
    if (!body) return report("error no entry editor");
    await sleep(500);
    where("new", newButton);
    where("title", document.querySelector(".kb-field-title"));
    where("tag", document.querySelector(".kb-field-tag"));
    where("body", body);
    report("kb-ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
