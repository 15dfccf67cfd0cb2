// Runs inside the real window for scripts/window-dialect.sh: reports how the
// live preview shows a note's rule, highlight, subscript, strikethrough and a
// table inside a quote; waits for the test to type into a cell of that table;
// reads the line back in source mode; then exports the note to Word.
(async () => {
  const q = inPane;
  const qa = allInPane;
  const lineWith = (re) => qa(".cm-line").find((l) => re.test(l.textContent));
  try {
    if (!(await until(() => q(".cm-md-h1")))) return report("error no live preview");
    for (let i = 0; i < 10; i++) {
      caretToEnd();
      await sleep(500);
      if (!/#/.test(lineWith(/Dialect/).textContent)) break;
    }
    const rule = lineWith(/^-{3}$/);
    report(`rule hr ${rule ? rule.classList.contains("cm-md-hr-line") : "missing"} headings2 ${qa(".cm-md-h2").length}`);
    const spans = lineWith(/important/);
    report(`spans text ${JSON.stringify(spans ? spans.textContent : "")}`);
    report(`spans highlight ${JSON.stringify(qa(".cm-md-highlight").map((e) => e.textContent).join(""))}`);
    report(`spans strike ${JSON.stringify(qa(".cm-md-strike").map((e) => e.textContent).join(""))}`);
    const block = await until(() => q(".cm-md-tableblock"), 10000);
    report(`quoted tables ${qa(".cm-md-tableblock").length}`);
    if (block) {
      const rows = [...block.querySelectorAll("tr")].map((tr) => [...tr.querySelectorAll(".cm-md-tablecell")].map((c) => c.textContent));
      report(`quoted rows ${JSON.stringify(rows)}`);
      const cell = [...block.querySelectorAll("td .cm-md-tablecell")].find((c) => c.textContent === "e");
      if (cell) where("cell-e", cell);
      else report("error no cell e");
      const typed = await until(() => [...block.querySelectorAll("td .cm-md-tablecell")].find((c) => c.textContent === "eX"), 30000);
      report(`typed ${typed ? "seen" : "not seen"}`);
    }
    await sleep(600);
    if (!(await switchMode("Source"))) return report("error no source mode");
    await sleep(600);
    const written = lineWith(/eX/);
    report(`source row ${JSON.stringify(written ? written.textContent : "")}`);
    await switchMode("Live");
    await sleep(600);

    // The same note in Word: the script answers the save dialog and reads the file.
    const button = byLabel("Export");
    button.click();
    await sleep(300);
    [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent === "Word (.docx)")?.click();
    const status = await until(() => {
      const s = document.querySelector(".status-message")?.textContent ?? "";
      return /^(Exported|Export failed|Export cancelled)/.test(s) && s;
    }, 120000);
    report(`export status [${status}]`);
    report("done");
  } catch (e) {
    report(`error ${e && e.stack ? e.stack : e}`);
  }
})();
