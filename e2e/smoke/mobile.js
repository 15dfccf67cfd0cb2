// Runs inside the real window for scripts/window-mobile.sh: reports where the
// phone layout's controls are and, at every change, what it shows.
(async () => {
  const report = (text) => window.webkit.messageHandlers.zudozeSmoke.postMessage(String(text));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const at = (el) => {
    const r = el.getBoundingClientRect();
    return `${Math.round(r.left + r.width / 2)} ${Math.round(r.top + r.height / 2)}`;
  };
  const drawn = (sel) => [...document.querySelectorAll(sel)].filter((s) => s.getBoundingClientRect().width >= 14).length;
  try {
    for (let i = 0; i < 200 && !document.querySelector(".mobile-row"); i++) await sleep(100);
    if (!document.querySelector(".mobile-app")) return report("error no mobile layout");
    let last = "";
    setInterval(() => {
      const rows = [...document.querySelectorAll(".mobile-row-name")].map((n) => n.textContent);
      const row = [...document.querySelectorAll(".mobile-row")].find((r) => r.textContent.includes("hello.md"));
      if (row) report(`at hello ${at(row)}`);
      const edit = document.querySelector('.mobile-editor-screen button[aria-label="Edit"]');
      if (edit) report(`at edit ${at(edit)}`);
      const cm = document.querySelector(".mobile-editor-body .cm-content");
      if (cm) report(`at text ${at(cm)}`);
      const wide = [...document.querySelectorAll(".mobile-app *")].filter((el) => el.getBoundingClientRect().right > window.innerWidth + 1 && el.closest(".cm-scroller, .tb-row, [role=toolbar]") === null).length;
      const layout = document.querySelector(".mobile-wide") ? "wide" : "narrow";
      const line = `state width=${window.innerWidth} layout=${layout} rows=[${rows.join(",")}] tab-icons=${drawn(".mobile-tabbar svg")} row-icons=${drawn(".mobile-row-icon svg")} editor=${!!document.querySelector(".mobile-editor-screen")} title=[${document.querySelector(".mobile-editor-screen .mobile-title-text")?.textContent ?? ""}] save=[${document.querySelector(".mobile-save-state")?.textContent ?? ""}] focus=${document.activeElement?.className ?? ""} overflow=${wide}`;
      if (line !== last) report((last = line));
    }, 150);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
