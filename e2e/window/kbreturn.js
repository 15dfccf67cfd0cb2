// Runs inside the real window for scripts/window-kb-return.sh: reports where the editor's text and the
// Knowledge Base button are, then every change of the shown note's caret line, its last line, whether
// the caret is in view and whether the editor has the keyboard.
(async () => {
  const content = () => inPane(".cm-content");
  try {
    if (!(await until(() => content()?.querySelector(".cm-line")))) return report("error no editor");
    where("text", content().querySelector(".cm-line"));
    where("kb", byLabel("Knowledge Base"));
    let last = "";
    setInterval(() => {
      const c = content();
      const view = c?.cmTile?.root?.view;
      const line = view
        ? `state editor caret=${view.state.doc.lineAt(view.state.selection.main.head).number} last=[${view.state.doc.line(view.state.doc.lines).text}] focused=${document.activeElement === c}`
        : "state no-editor";
      if (line !== last) report((last = line));
    }, 100);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
