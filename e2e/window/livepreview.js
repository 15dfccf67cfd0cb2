// Runs inside the real window (smoke builds only): walks the note the test
// opened through live, reading and source mode, reporting what each shows
// and where the editor sits, so the test can take and compare screenshots;
// in live mode it waits for the test to click the task box.
(async () => {
  const q = inPane;
  const qa = allInPane;
  const rect = (el) => {
    const r = el.getBoundingClientRect();
    return `${Math.round(r.left)} ${Math.round(r.top)} ${Math.round(r.width)} ${Math.round(r.height)}`;
  };
  // The first line of the heading, wherever the caret is not.
  const headingLine = () => [...qa(".cm-line")].find((l) => /Groceries/.test(l.textContent));
  const phase = async (name) => {
    // Let the window paint, then hand over for the screenshot.
    await sleep(800);
    if (name === "live" && /#/.test(headingLine().textContent)) caretToEnd();
    report(`phase ${name} ${rect(q(".cm-content"))} ${rect(headingLine())}`);
    await sleep(3000);
  };
  try {
    if (!(await until(() => q(".cm-md-h1")))) return report("error no live preview");
    // Put the caret at the end of the note, away from every mark; the window may
    // still place it on the first line while it opens the note, so do it until it stays.
    for (let i = 0; i < 10; i++) {
      caretToEnd();
      await sleep(500);
      if (!/#/.test(headingLine().textContent)) break;
    }
    report(`live heading ${JSON.stringify(headingLine().textContent)}`);
    report(`live bullets ${qa(".cm-md-bullet").length} tasks ${qa(".cm-md-task").length}`);
    report(`live table cells ${qa(".cm-md-tableblock .cm-md-tablecell[contenteditable]").length}`);
    await phase("live");

    const copy = q(".cm-md-codecopy");
    if (copy) {
      copy.click();
      await until(() => copy.classList.contains("is-copied"), 5000);
      // Through the window's door, as web/host/transport.ts calls commands.
      const text = await door({ cmd: "plugin:clipboard-manager|read_text", args: {} });
      report(`copied ${q(".cm-md-codelang").textContent} ${JSON.stringify(JSON.parse(text).ok)}`);
    }
    report(`task-at ${rect(q(".cm-md-task-open"))}`);
    const checked = await until(() => q(".cm-md-task-checked"), 20000);
    report(`task ${checked ? "checked" : "still open"}`);

    // The test clicks the quantity cell, types, presses Ctrl+Z and types again.
    report(`cell-at ${rect(qa(".cm-md-tableblock td .cm-md-tablecell")[1])}`);
    await until(() => {
      const c = q(".cm-md-tablecell:focus");
      return c && c.textContent === "6!";
    }, 20000);
    const focused = q(".cm-md-tablecell:focus");
    report(`cell after undo ${JSON.stringify(focused ? focused.textContent : null)}`);

    // The test selects the cell's text with Shift+Home and clicks the toolbar's Bold button.
    const bold = byLabel("Bold (Ctrl+B)");
    report(`bold-at ${rect(bold)}`);
    await until(() => {
      const c = q(".cm-md-tablecell:focus");
      return c && c.textContent === "**6!**";
    }, 20000);
    const boldCell = q(".cm-md-tablecell:focus");
    report(`cell after bold ${JSON.stringify(boldCell ? boldCell.textContent : null)} pressed ${bold?.getAttribute("aria-pressed")}`);

    if (!(await switchMode("Reading"))) return report("error no reading mode");
    await until(() => q(".cm-md-tableblock"), 5000);
    report(`reading heading ${JSON.stringify(headingLine().textContent)}`);
    report(`reading editable cells ${qa(".cm-md-tablecell[contenteditable]").length} buttons ${qa(".cm-md-tableblock button").length}`);
    await phase("reading");

    if (!(await switchMode("Source"))) return report("error no source mode");
    report(`source heading ${JSON.stringify(headingLine().textContent)} styled ${qa(".cm-md-h1").length}`);
    await phase("source");
    report("done");
  } catch (e) {
    report(`error ${e}`);
  }
})();
