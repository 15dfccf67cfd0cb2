// Runs inside the real window for scripts/window-mode-keep.sh: reports where the mode buttons are, then
// every change of the mode, the editor's first line in view, the caret's line, the note's last line, and
// whether the caret is inside the visible part of the editor.
(async () => {
  const content = () => inPane(".cm-content");
  try {
    if (!(await until(() => content()?.querySelector(".cm-line")))) return report("error no editor");
    for (const name of ["Live", "Source", "Reading"]) {
      where(name.toLowerCase(), [...document.querySelectorAll(".mode-switch button")].find((b) => b.textContent === name));
    }
    where("text", content().querySelector(".cm-line"));
    let last = "";
    setInterval(() => {
      const c = content();
      const view = c?.cmTile?.root?.view;
      if (!view) return;
      // What shows is the part of the editor inside both its host and the window.
      const host = inPane(".editor-host").getBoundingClientRect();
      const shownTop = Math.max(host.top, 0);
      const shownBottom = Math.min(host.bottom, window.innerHeight);
      const head = view.state.selection.main.head;
      const coords = view.coordsAtPos(head);
      const inView = !!coords && coords.top >= shownTop - 1 && coords.bottom <= shownBottom + 1;
      const first = view.posAtCoords({ x: c.getBoundingClientRect().left + 20, y: shownTop + 4 }, false);
      const top = view.state.doc.lineAt(first).number;
      const line = `state mode=${inPane(".editor-host")?.dataset.mode} top=${top} caret=${view.state.doc.lineAt(head).number} last=[${view.state.doc.line(view.state.doc.lines).text}] in-view=${inView} focused=${document.activeElement === c}`;
      if (line !== last) report((last = line));
    }, 100);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
