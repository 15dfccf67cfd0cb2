// Runs inside the real window for scripts/window-mobile.sh: reports where the
// phone layout's controls are and, at every change, what it shows.
(async () => {
  const drawn = (sel) => [...document.querySelectorAll(sel)].filter((s) => s.getBoundingClientRect().width >= 14).length;
  try {
    await until(() => document.querySelector(".mobile-row"));
    if (!document.querySelector(".mobile-app")) return report("error no mobile layout");
    let last = "";
    setInterval(() => {
      const rows = [...document.querySelectorAll(".mobile-row-name")].map((n) => n.textContent);
      const row = [...document.querySelectorAll(".mobile-row")].find((r) => r.textContent.includes("hello.md"));
      where("hello", row);
      where("edit", document.querySelector('.mobile-editor-screen button[aria-label="Edit"]'));
      where("back", document.querySelector('.mobile-editor-screen button[aria-label="Back"]'));
      where("text", document.querySelector(".mobile-editor-body .cm-content"));
      where("kbtab", [...document.querySelectorAll(".mobile-tab")].find((b) => b.textContent === "KB"));
      where("kbnew", document.querySelector(".kb-new"));
      const wide = [...document.querySelectorAll(".mobile-app *")].filter((el) => el.getBoundingClientRect().right > window.innerWidth + 1 && el.closest(".cm-scroller, .tb-row, [role=toolbar]") === null).length;
      const layout = document.querySelector(".mobile-wide") ? "wide" : "narrow";
      const line = `state width=${window.innerWidth} layout=${layout} rows=[${rows.join(",")}] tab-icons=${drawn(".mobile-tabbar svg")} row-icons=${drawn(".mobile-row-icon svg")} editor=${!!document.querySelector(".mobile-editor-screen")} title=[${document.querySelector(".mobile-editor-screen .mobile-title-text")?.textContent ?? ""}] save=[${document.querySelector(".mobile-save-state")?.textContent ?? ""}] focus=${document.activeElement?.className ?? ""} overflow=${wide} kb-entry=${!!document.querySelector(".mobile-editor-screen .kb-view")}`;
      if (line !== last) report((last = line));
    }, 150);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
