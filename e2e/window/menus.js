// Runs inside the real window for scripts/window-menus.sh: the tree's menu on
// a picture, the Knowledge Base's sort menu at the sidebar's edge, and the
// phone layout's undo toast in a pane 320 px wide; reports what each shows
// and where it sits, and tells the test where to click.
const toast = async () => {
  const rect = (el) => el.getBoundingClientRect();
  await until(() => document.querySelector('[class*="mobile"]'));
  await sleep(500);
    // The phone layout's toast as its screen draws it, in a pane of a phone's narrowest width.
    const pane = document.createElement("div");
    pane.className = "mobile-shell";
    pane.style.cssText = "position:fixed;left:400px;top:80px;width:320px;height:300px;background:var(--bg);border:1px solid var(--border);z-index:5000";
    pane.innerHTML = '<div class="mobile-toast" role="status"><span>Deleted “Meeting notes from Tuesday.md”</span><button type="button" class="mobile-toast-undo">Undo</button></div>';
    (document.querySelector(".mobile-shell, .mobile-app, #root") ?? document.body).append(pane);
    await sleep(300);
    const undo = pane.querySelector(".mobile-toast-undo");
    const range = document.createRange();
    range.selectNodeContents(undo);
    const lines = new Set([...range.getClientRects()].map((r) => Math.round(r.top))).size;
    report(`toast undo-lines=${lines} toast-width=${Math.round(rect(pane.firstChild).width)} dark=${getComputedStyle(pane.firstChild).position === "absolute"}`);
    report("toast-ready");
};

(async () => {
  try {
    const rect = (el) => el.getBoundingClientRect();
    if (localStorage.getItem("zudoze.forceMobile") === "true") return await toast();
    if (window.SMOKE_NO_KB) {
      await until(() => byLabel("Knowledge Base"));
      byLabel("Knowledge Base").click();
      const hint = await until(() => document.querySelector(".kb-editor-panel .editor-empty"));
      return report(`kb-empty [${hint?.textContent ?? ""}] new-button=${!!document.querySelector(".kb-new")}`);
    }
    await until(() => document.querySelector(".editor-pane:not([hidden]) .cm-content"));
    window.__zudozeEvent("zudoze://drag-drop", { paths: [window.SMOKE_FOLDER] });
    const png = await until(() => [...document.querySelectorAll(".tree-row")].find((r) => r.querySelector(".tree-name")?.textContent === "a.png"));
    if (!png) return report("error no tree");
    where("png", png);
    report("png-ready");
    const menu = await until(() => document.querySelector('[role="menu"][aria-label="File actions"]'));
    report(`png-menu [${[...(menu?.querySelectorAll('[role="menuitem"]') ?? [])].map((b) => b.textContent.trim()).join("|")}]`);
    await until(() => !document.querySelector('[role="menu"][aria-label="File actions"]'));
    byLabel("Knowledge Base").click();
    const sort = await until(() => document.querySelector(".kb-sort"));
    if (!sort) return report("error no sort button");
    where("sort", sort);
    report("sort-ready");
    const kbMenu = await until(() => document.querySelector(".kb-menu"));
    if (!kbMenu) return report("error no sort menu");
    const panel = rect(document.querySelector(".kb-panel"));
    const m = rect(kbMenu);
    const inside = m.left >= panel.left - 0.5 && m.right <= panel.right + 0.5 && m.right <= window.innerWidth && m.bottom <= window.innerHeight;
    report(`sort-menu width=${Math.round(m.width)} inside=${inside ? "yes" : "no"} items=[${[...kbMenu.querySelectorAll("button")].map((b) => (rect(b).right <= panel.right + 0.5 ? b.textContent : `${b.textContent}(cut)`)).join("|")}]`);
  } catch (e) {
    report(`error ${e}`);
  }
})();
