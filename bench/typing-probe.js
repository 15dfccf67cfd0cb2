// Injected into both pages bench/typing.sh times (the app's and the bare
// editor's), after e2e/window/lib.js. Puts the caret at the end of a
// paragraph line near the middle of the note, then measures every keystroke
// from its keydown (capture phase, before the editor sees it) to the frame
// after it: a requestAnimationFrame callback runs before that frame is
// painted, and a message posted from it arrives once the frame is done.
// A round ends once BENCH_KEYS keys (set by the script before this) are
// seen and painted; it reports the keys seen and the median and 95th
// percentile in ms.
(async () => {
  try {
    const content = await until(
      () => document.querySelector(".editor-pane:not([hidden]) .cm-content") || document.querySelector("#editor .cm-content"),
      300000,
    );
    if (!content) return report("bench error no editor");
    // The editor's view from its element, as EditorView.findFromDOM finds it.
    const tile = content.cmTile || content.cmView;
    const view = window.view || (tile && ((tile.root && tile.root.view) || tile.view));
    if (!view) return report("bench error no view");
    const doc = view.state.doc;
    let line = doc.lineAt(Math.floor(doc.length / 2));
    while (line.number < doc.lines && !/^[A-Z][a-z]+ [a-z`*]/.test(line.text)) line = doc.line(line.number + 1);
    view.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
    view.focus();
    await sleep(1500);
    view.focus();
    let lat = [];
    let keys = 0;
    let lastKey = 0;
    const waiting = new Set();
    addEventListener(
      "keydown",
      () => {
        const t0 = performance.now();
        keys++;
        lastKey = t0;
        requestAnimationFrame(() => {
          // Held until its message arrives: a channel nothing refers to may be
          // collected with its message still on the way.
          const ch = new MessageChannel();
          waiting.add(ch);
          ch.port1.onmessage = () => {
            waiting.delete(ch);
            lat.push(performance.now() - t0);
          };
          ch.port2.postMessage(0);
        });
      },
      true,
    );
    report(`bench ready size=${doc.length} line=${line.number}`);
    const q = (a, p) => a[Math.min(a.length - 1, Math.floor(p * a.length))];
    for (let round = 1; ; round++) {
      await until(() => keys > 0, 600000);
      // All the round's keys seen and painted, or (keys lost) nothing for 30 s.
      await until(() => (keys >= BENCH_KEYS && lat.length >= keys) || performance.now() - lastKey > 30000, 600000);
      const a = lat.slice().sort((x, y) => x - y);
      // A round whose frames never came still ends, without figures, so the script goes on.
      if (a.length === 0) report(`bench round ${round} keys=${keys} painted=0`);
      else report(`bench round ${round} keys=${keys} median=${q(a, 0.5).toFixed(1)} p95=${q(a, 0.95).toFixed(1)}`);
      lat = [];
      keys = 0;
    }
  } catch (e) {
    report(`bench error ${e}`);
  }
})();
