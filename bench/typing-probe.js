// Injected into both pages bench/typing.sh times (the app's and the bare
// editor's), after e2e/window/lib.js. Puts the caret at the end of a
// paragraph line near the middle of the note, then measures every keystroke
// from its keydown (capture phase, before the editor sees it) to the frame
// after it: a requestAnimationFrame callback runs before that frame is
// painted, and a message posted from it arrives once the frame is done.
// A round ends after 2 s without a key; it reports the keys seen and the
// median and 95th percentile in ms.
(async () => {
  try {
    const content = await until(
      () => document.querySelector(".editor-pane:not([hidden]) .cm-content") || document.querySelector("#editor .cm-content"),
      300000,
    );
    if (!content) return report("bench error no editor");
    const cv = content.cmView;
    const view = window.view || (cv && (cv.view || (cv.rootView && cv.rootView.view) || (cv.root && cv.root.view)));
    if (!view) return report("bench error no view");
    const doc = view.state.doc;
    let line = doc.lineAt(Math.floor(doc.length / 2));
    while (line.number < doc.lines && !/^[A-Z][a-z]+ [a-z`*]/.test(line.text)) line = doc.line(line.number + 1);
    view.dispatch({ selection: { anchor: line.to }, scrollIntoView: true });
    view.focus();
    await sleep(1500);
    view.focus();
    let lat = [];
    let lastKey = 0;
    addEventListener(
      "keydown",
      () => {
        const t0 = performance.now();
        lastKey = t0;
        requestAnimationFrame(() => {
          const ch = new MessageChannel();
          ch.port1.onmessage = () => lat.push(performance.now() - t0);
          ch.port2.postMessage(0);
        });
      },
      true,
    );
    report(`bench ready size=${doc.length} line=${line.number}`);
    const q = (a, p) => a[Math.min(a.length - 1, Math.floor(p * a.length))];
    for (let round = 1; ; round++) {
      await until(() => lat.length > 0, 600000);
      await until(() => performance.now() - lastKey > 2000 && lat.length > 0, 600000);
      const a = lat.slice().sort((x, y) => x - y);
      lat = [];
      report(`bench round ${round} keys=${a.length} median=${q(a, 0.5).toFixed(1)} p95=${q(a, 0.95).toFixed(1)}`);
    }
  } catch (e) {
    report(`bench error ${e}`);
  }
})();
