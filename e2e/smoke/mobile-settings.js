// Runs inside the real window for scripts/window-mobile-settings.sh: reports
// where the phone layout's controls are and, at every change, what the
// Settings section, its trash page and the swipe rows show.
(async () => {
  const report = (text) => window.webkit.messageHandlers.zudozeSmoke.postMessage(String(text));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const at = (el) => {
    const r = el.getBoundingClientRect();
    return `${Math.round(r.left + r.width / 2)} ${Math.round(r.top + r.height / 2)}`;
  };
  // Only controls inside the window are reported, so a click never lands on a stale, scrolled-away spot.
  const where = (name, el) => {
    const r = el?.getBoundingClientRect();
    if (r && r.width > 0 && r.top >= 0 && r.bottom <= window.innerHeight) report(`at ${name} ${at(el)}`);
  };
  const button = (name, scope = document) =>
    [...scope.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === name || b.textContent.trim() === name);
  const field = (label) =>
    [...document.querySelectorAll(".mobile-settings-row")].find((r) => r.querySelector(".mobile-settings-label")?.textContent === label)?.querySelector("input, select");
  const shiftOf = (el) => (el ? /translateX\((-?\d+)px\)/.exec(el.style.transform)?.[1] ?? "?" : "-");
  try {
    for (let i = 0; i < 200 && !document.querySelector(".mobile-tabbar"); i++) await sleep(100);
    if (!document.querySelector(".mobile-app")) return report("error no mobile layout");
    let last = "";
    setInterval(() => {
      const tabs = document.querySelector(".mobile-tabbar");
      for (const t of ["Files", "KB", "Settings"]) where(`tab-${t}`, tabs && button(t, tabs));
      const row = [...document.querySelectorAll(".mobile-row")].find((r) => r.textContent.includes("hello.md"));
      where("hello", row);
      const kbRow = document.querySelector(".kb-panel-mobile .mobile-swipe-front");
      where("kbrow", kbRow);
      const visibleDelete = [...document.querySelectorAll(".mobile-swipe-delete")].find((b) => b.tabIndex === 0);
      where("delete", visibleDelete);
      // The section scrolls: bring the control the next step needs into view, one at a time.
      const larger = button("Larger text");
      const mainFont = field("Main font");
      const trashLink = document.querySelector(".mobile-settings-link");
      const size = document.querySelector(".mobile-textsize-value")?.textContent ?? "";
      const stored = localStorage.getItem("zudoze.export.pdfFontLatin") ?? "";
      const next = size === "100%" ? larger : stored !== "Noto Sans Thai" ? mainFont : trashLink;
      if (next) {
        const r = next.getBoundingClientRect();
        if (r.top < 60 || r.bottom > window.innerHeight - 80) next.scrollIntoView({ block: "center" });
      }
      where("larger", larger);
      where("mainfont", mainFont);
      where("trash", trashLink);
      const trashRow = document.querySelector(".mobile-trash-row");
      where("restore", trashRow && button("Restore", trashRow));
      where("back", document.querySelector(".mobile-trash .mobile-settings-back"));
      const files = [...document.querySelectorAll(".mobile-row-name")].map((n) => n.textContent);
      const line =
        `state files=[${files.join(",")}] settings=${!!document.querySelector(".mobile-settings")} ` +
        `size=[${document.querySelector(".mobile-textsize-value")?.textContent ?? ""}] ` +
        `trash=[${trashLink?.querySelector(".mobile-settings-value")?.textContent ?? ""}] ` +
        `trashpage=${!!document.querySelector(".mobile-trash")} names=[${[...document.querySelectorAll(".mobile-trash-name")].map((n) => n.textContent).join(",")}] ` +
        `empty=${!!document.querySelector(".mobile-trash-empty")} ` +
        `font=[${mainFont?.value ?? ""}] stored=[${localStorage.getItem("zudoze.export.pdfFontLatin") ?? ""}] focus=${document.activeElement === mainFont} ` +
        `rowshift=${shiftOf(row)} kbshift=${shiftOf(kbRow)} trashicons=${[...document.querySelectorAll(".mobile-swipe-delete svg")].filter((s) => s.getBoundingClientRect().width >= 14).length}`;
      if (line !== last) report((last = line));
    }, 150);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
