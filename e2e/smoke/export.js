// Runs inside the real window for scripts/window-export.sh: opens the Export
// menu of the note given on the command line, picks the format the script
// asks for through the page's location hash, and reports the status line.
(async () => {
  try {
    for (let i = 0; i < 200 && !(byLabel("Export") && document.querySelector(".cm-content")); i++) await sleep(100);
    const button = byLabel("Export");
    report(`export-button ${button && !button.disabled ? "enabled" : "disabled"}`);
    let last = "";
    setInterval(() => {
      const status = document.querySelector(".status-message")?.textContent ?? "";
      const dialog = document.querySelector('[role="dialog"][aria-label="Export failed"] textarea');
      const line = `status [${status}]${dialog ? ` error [${dialog.value}]` : ""}`;
      if (line !== last) report((last = line));
    }, 100);
    const choose = async (label) => {
      button.click();
      await sleep(300);
      const items = [...document.querySelectorAll('[role="menuitem"]')];
      report(`menu ${items.map((b) => b.textContent).join("|")}`);
      items.find((b) => b.textContent === label)?.click();
    };
    report("ready");
    // One format after another; the script answers each save dialog.
    for (const label of ["PDF", "Markdown (images embedded)", "Word (.docx)"]) {
      await choose(label);
      const since = Date.now();
      while (Date.now() - since < 120000) {
        const status = document.querySelector(".status-message")?.textContent ?? "";
        if (/^(Exported|Export failed|Export cancelled|Not exported)/.test(status)) break;
        await sleep(200);
      }
      report(`finished ${label}`);
      document.querySelector('[role="dialog"][aria-label="Export failed"] [aria-label="Close"]')?.click();
      await sleep(500);
    }
    report("all-done");
    // Print opens the system dialog; the script sees it and closes it.
    await choose("Print");
    for (let i = 0; i < 100 && !document.querySelector(".status-message")?.textContent?.startsWith("Print dialog"); i++) await sleep(100);
    report(`frames ${document.querySelectorAll("iframe[sandbox]").length}`);
    await sleep(4000);
    // The Export section of the settings, once the print dialog is gone.
    byLabel("Settings")?.click();
    await sleep(600);
    [...document.querySelectorAll("button")].find((b) => b.textContent.trim() === "Export")?.click();
    await sleep(600);
    const tabs = [...document.querySelectorAll('[role="tablist"][aria-label="Export format"] [role="tab"]')].map((t) => t.textContent);
    const preview = document.querySelector('figure[aria-label="Preview"]');
    report(`settings-export tabs=${tabs.join("|")} preview=${preview ? preview.textContent.includes("Monthly report") : false}`);
    byLabel("English font")?.click();
    await sleep(400);
    const search = document.querySelector('input[placeholder="Search fonts, or type a name"]');
    report(`font-list ${search ? "open" : "closed"} ${document.querySelectorAll('[role="option"]').length > 1 ? "has-fonts" : "no-fonts"}`);
    report("settings-shown");
  } catch (e) {
    report(`error ${e && e.stack ? e.stack : e}`);
  }
})();
