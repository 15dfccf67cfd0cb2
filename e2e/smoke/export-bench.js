// Runs inside the real window for bench/export.sh: exports the note to PDF and
// to Word and reports, for each, the time from the save dialog's answer (the
// window gets its focus back, or the menu choice when the window never loses
// it, as under Xvfb without a window manager) to the result in the status line.
(async () => {
  try {
    for (let i = 0; i < 300 && !(byLabel("Export") && document.querySelector(".cm-content")); i++) await sleep(100);
    report("ready");
    for (const [label, name] of [["PDF", "pdf"], ["Word (.docx)", "docx"]]) {
      byLabel("Export").click();
      await sleep(300);
      const chosen = performance.now();
      [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent === label)?.click();
      // The save dialog takes the focus; the clock starts when the window has it back.
      let answered = 0;
      let left = false;
      let status = "";
      while (!/^(Exported|Export failed|Export cancelled)/.test(status)) {
        await sleep(10);
        const focused = document.hasFocus();
        if (!focused) left = true;
        else if (left && !answered) answered = performance.now();
        status = document.querySelector(".status-message")?.textContent ?? "";
      }
      if (!answered) answered = chosen;
      const ended = performance.now();
      report(`time ${name} ${((ended - answered) / 1000).toFixed(2)} ${status}`);
      // The stages the export marked on the timeline, from the dialog's answer.
      for (const m of performance.getEntriesByType("mark"))
        if (m.startTime >= chosen) report(`stage ${name} ${((m.startTime - answered) / 1000).toFixed(2)} ${m.name}`);
      performance.clearMarks();
      await sleep(500);
    }
    report("all-done");
  } catch (e) {
    report(`error ${e && e.stack ? e.stack : e}`);
  }
})();
