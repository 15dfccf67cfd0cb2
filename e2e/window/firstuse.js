// Runs inside the real window for scripts/window-firstuse.sh: a long note that
// opens with a table and a picture whose name has parentheses; reports what a
// new user sees of it, then follows the test's keys and clicks step by step.
(async () => {
  try {
    const statusText = () => document.querySelector('[data-testid="status-message"]')?.textContent ?? "";
    const content = await until(() => document.querySelector(".editor-pane:not([hidden]) .cm-content"));
    if (!content) return report("error no editor");
    await until(() => document.querySelector(".editor-toolbar"));
    await sleep(1500);
    const bar = document.querySelector(".editor-toolbar");
    const shown = Math.round(bar.getBoundingClientRect().height);
    report(`toolbar-height ${shown} clipped=${bar.scrollHeight > shown + 1 ? "yes" : "no"}`);
    report(`toolbar-overflow ${bar.scrollWidth > bar.clientWidth + 1 ? "yes" : "no"}`);
    report(`table-drawn ${document.querySelectorAll(".cm-md-tableblock").length}`);
    const img = await until(() => {
      const i = document.querySelector(".cm-md-image img");
      return i && i.complete && i.naturalWidth > 0 ? i : null;
    }, 8000);
    report(`picture-drawn ${img ? img.naturalWidth : 0}`);
    where("export", byLabel("Export"));
    report("ready");

    // The test clicks Export with the mouse.
    const menu = await until(() => document.querySelector(".export-menu"));
    if (menu) {
      const items = [...menu.querySelectorAll(".menu-item")];
      const h = (el) => el.getBoundingClientRect().height;
      const embedded = items.find((b) => b.textContent.includes("images embedded"));
      const one = Math.min(...items.map(h));
      report(`export-menu open embedded-one-line=${embedded && h(embedded) <= one + 1 ? "yes" : "no"}`);
    } else report("export-menu none");

    // The test closes the menu and presses Ctrl+Shift+I.
    await until(() => !document.querySelector(".export-menu"));
    await until(() => document.querySelector(".outline-panel .outline-row"));
    await sleep(500);
    const focused = document.activeElement?.closest?.(".outline-row");
    const a = document.activeElement;
    report(`outline-focus ${focused ? focused.querySelector(".outline-label").textContent : `none (${a?.tagName}.${a?.className})`}`);

    // The test closes the outline; the list's numbers are fixed from the toolbar.
    await until(() => !document.querySelector(".outline-panel"));
    byLabel("Fix list numbering (whole file)").click();
    await sleep(300);
    report(`fix-status [${statusText()}]`);
    content.focus();
    report("paste-ready");
    const pasted = await until(() => (statusText().startsWith("Pasted") || statusText() === "Nothing to paste" ? statusText() : null));
    report(`paste-status [${pasted}]`);

    // The test saves; the tab is renamed from its menu.
    await until(() => statusText().startsWith("Saved"));
    const tab = document.querySelector('[role="tab"][aria-selected="true"]');
    tab.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true, clientX: 200, clientY: 60 }));
    const rename = await until(() => [...document.querySelectorAll('[role="menuitem"]')].find((b) => b.textContent.trim() === "Rename…"));
    rename.click();
    const field = await until(() => document.querySelector(".prompt-input, [role='dialog'] input"));
    await sleep(200);
    report(`rename-selection ${field.selectionStart}-${field.selectionEnd} of [${field.value}]`);
    report("rename-ready");
    await until(() => statusText().startsWith("Renamed"));
    report(`rename-status [${statusText()}]`);

    // Settings: Quick Capture selected keeps the navigation on one line each.
    byLabel("Settings").click();
    const dialog = await until(() => document.querySelector('[role="dialog"][aria-label="Settings"]'));
    buttonNamed("Quick Capture").click();
    await sleep(400);
    const nav = [...dialog.querySelectorAll(".settings-nav-item")];
    const heights = new Set(nav.map((b) => Math.round(b.getBoundingClientRect().height)));
    report(`settings-nav heights=${[...heights].join(",")}`);
    report("settings-capture");
    await sleep(1500);
    buttonNamed("Appearance").click();
    await sleep(400);
    const font = [...dialog.querySelectorAll(".settings-card")].find((c) => c.querySelector(".settings-card-title")?.textContent === "Font");
    const cards = [...font.querySelectorAll(".settings-choice")];
    const widths = new Set(cards.map((c) => Math.round(c.getBoundingClientRect().width)));
    const clipped = cards.some((c) => c.scrollWidth > c.clientWidth + 1);
    report(`font-cards widths=${[...widths].join(",")} clipped=${clipped ? "yes" : "no"}`);
    report("settings-appearance");

    // The test closes the dialog; the Knowledge Base with a new entry.
    await until(() => !document.querySelector('[role="dialog"][aria-label="Settings"]'));
    byLabel("Knowledge Base").click();
    const add = await until(() => document.querySelector(".kb-new"));
    add.click();
    const tags = await until(() => document.querySelector(".kb-field-tag"));
    await sleep(600);
    const rowWidth = tags.closest(".kb-view-row").getBoundingClientRect().width;
    const tagsWidth = tags.getBoundingClientRect().width;
    report(`kb-tags-width ${Math.round(tagsWidth)} of ${Math.round(rowWidth)} fills=${tagsWidth > rowWidth / 3 ? "yes" : "no"}`);
    report("kb-ready");

    // Ctrl+A pressed where no text can be selected selects nothing.
    document.activeElement?.blur?.();
    await sleep(300);
    report("select-ready");
    await sleep(2500);
    report(`select-all ${window.getSelection().toString().length}`);
  } catch (e) {
    report(`error ${e}`);
  }
})();
