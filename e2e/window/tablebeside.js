// Runs inside the real window for scripts/window-tablebeside.sh: tells the
// test where the line under the table ends, where the space right of the
// table is on its rows and where a cell is, and after each typed key whether
// the table is still drawn.
(async () => {
  const pane = () => document.querySelector(".editor-pane:not([hidden])");
  try {
    const table = await until(() => pane() && pane().querySelector(".cm-md-tableblock table"));
    if (!table) return report("error no table");
    await sleep(500);
    const mid = (r) => Math.round(r.top + r.height / 2);
    // Positions follow the table as typed text widens it.
    const places = () => {
      const t = pane().querySelector(".cm-md-tableblock table");
      const endLine = [...pane().querySelectorAll(".cm-line")].find((l) => l.textContent === "end");
      if (!t || !endLine) return "";
      const r = t.getBoundingClientRect();
      const rowY = (i) => mid(t.rows[i].getBoundingClientRect());
      const e = endLine.getBoundingClientRect();
      return [
        `at below ${Math.round(e.left + 300)} ${mid(e)}`,
        `at besideRow1 ${Math.round(r.right + 120)} ${rowY(1)}`,
        `at justBesideRow2 ${Math.round(r.right + 30)} ${rowY(2)}`,
        `at cellRow2 ${at(t.rows[2].cells[1].querySelector(".cm-md-tablecell"))}`,
      ].join("\n");
    };
    let shown = places();
    shown.split("\n").forEach(report);
    report("table-ready");
    let last = "";
    setInterval(() => {
      const now = places();
      if (now && now !== shown) (shown = now).split("\n").forEach(report);
      const cell = document.activeElement?.closest?.(".cm-md-tablecell");
      const line = `state tables=${pane().querySelectorAll(".cm-md-tableblock").length} focus=${cell ? `cell:${cell.dataset.row}:${cell.dataset.col}` : document.activeElement?.className ?? ""}`;
      if (line !== last) report((last = line));
    }, 100);
  } catch (err) {
    report(`error ${err}`);
  }
})();
