// Runs inside the real window for scripts/window-typing-layout.sh: a long note
// with tables, code and diagrams, the caret put far down it at once, before
// the parse has reached it; then the test's keys. Reports how far the text
// above the screen moved while the keys were typed (the top of a line well
// above the caret, in pixels, summed over the keys) and how many lines the
// editor drew again, and whether the parse was still behind the caret at the
// first key (otherwise the figures prove nothing).
(async () => {
  try {
    const content = await until(() => document.querySelector(".editor-pane:not([hidden]) .cm-content"), 60000);
    if (!content) return report("layout error no editor");
    const tile = content.cmTile || content.cmView;
    const view = (tile.root && tile.root.view) || tile.view;
    if (!view) return report("layout error no view");
    const doc = view.state.doc;
    let line = doc.lineAt(Math.floor(doc.length * 0.75));
    while (line.number < doc.lines && !/^[A-Z][a-z]+ [a-z`*]/.test(line.text)) line = doc.line(line.number + 1);
    view.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
    view.focus();
    // A line some screens above the caret: nothing is typed above it.
    const above = doc.lineAt(Math.max(0, line.from - 30000)).from;
    // How far the syntax tree reaches: the language's state holds the tree beside its parse.
    const parsed = () => {
      const lang = view.state.values.find((v) => v && v.tree && v.context && typeof v.tree.length === "number" && v.context.tree === v.tree);
      return lang ? lang.tree.length : -1;
    };
    let keys = 0;
    let behind = null;
    let moved = 0;
    let top = null;
    let redrawn = 0;
    const steps = [];
    new MutationObserver((ms) => {
      if (keys === 0) return;
      for (const m of ms) for (const n of m.removedNodes) if (n.classList && n.classList.contains("cm-line")) redrawn++;
    }).observe(content, { childList: true });
    addEventListener(
      "keydown",
      () => {
        if (keys++ === 0) behind = parsed() >= 0 && parsed() < line.to;
        const t = view.lineBlockAt(above).top;
        if (top !== null) { moved += Math.abs(t - top); steps.push(Math.round(t - top)); }
        top = t;
      },
      true,
    );
    report("layout-ready");
    await until(() => keys >= 20, 60000);
    await sleep(1500);
    moved += Math.abs(view.lineBlockAt(above).top - top);
    report(`layout keys=${keys} behind=${behind} moved=${Math.round(moved)} redrawn=${redrawn} parsed=${parsed()} steps=${steps.join(",")}`);
  } catch (e) {
    report(`layout error ${e}`);
  }
})();
