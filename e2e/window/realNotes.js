// Runs inside the real window (smoke builds only) for scripts/window-real-notes.sh:
// reports what the note's tab shows (the editor's lines, or the plain view a
// failed start leaves), where the word "feature" is for the test to click, and,
// in the plain view, opens the editor again on request of its button.
(async () => {
  const pane = () => document.querySelector(".editor-pane:not([hidden])");
  const shown = () => pane() && (pane().querySelector(".cm-content .cm-line") || pane().querySelector(".tab-plain-text"));
  const crashed = () => /hit an error/.test(document.body.innerText);
  const status = () => document.querySelector('[data-testid="status-message"]')?.textContent ?? "";
  const lines = () => [...pane().querySelectorAll(".cm-line")].map((l) => l.textContent).join("|");
  // Every status message shown since the page started, as one may soon replace another.
  const statuses = [];
  const watch = setInterval(() => {
    const now = status();
    if (now && statuses[statuses.length - 1] !== now) statuses.push(now);
  }, 50);
  try {
    if (!(await until(() => shown() || crashed(), 30000))) return report(`error nothing shown: ${document.body.innerText.slice(0, 200)}`);
    await sleep(1500);
    const plain = pane()?.querySelector(".tab-plain-text");
    if (plain) {
      report(`plain text=[${plain.value.replace(/\n/g, "\\n")}] message=[${pane().querySelector(".tab-plain-message span").textContent}]`);
      report(`plain statuses=[${statuses.join("|")}] crash=${crashed()}`);
      buttonNamed("Open in the editor").click();
      await until(() => pane()?.querySelector(".cm-content .cm-line"), 10000);
      await sleep(1000);
      clearInterval(watch);
      report(`after open editor=${!!pane()?.querySelector(".cm-content")} crash=${crashed()} lines=[${lines()}]`);
      return;
    }
    report(`opened crash=${crashed()} lines=[${crashed() ? "" : lines()}]`);
    if (crashed()) return;
    // The middle of the word "feature", for the test's click.
    const line = [...pane().querySelectorAll(".cm-line")].find((l) => l.textContent.includes("add a feature"));
    if (line) {
      const walker = document.createTreeWalker(line, NodeFilter.SHOW_TEXT);
      for (let n = walker.nextNode(); n; n = walker.nextNode()) {
        const i = n.textContent.indexOf("feature");
        if (i < 0) continue;
        const range = document.createRange();
        range.setStart(n, i + 2);
        range.setEnd(n, i + 3);
        const r = range.getBoundingClientRect();
        report(`at feature ${Math.round(r.left + r.width / 2)} ${Math.round(r.top + r.height / 2)}`);
        break;
      }
    }
    let last = "";
    setInterval(() => {
      const now = `lines=[${lines()}] status=[${status()}]`;
      if (now !== last) report(`state ${(last = now)}`);
    }, 200);
  } catch (e) {
    report(`error ${e}`);
  }
})();
