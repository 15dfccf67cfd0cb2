// Runs inside the real window (smoke builds only): puts the caret in the note
// the test opened, then reports when the find box appears (the test presses
// Ctrl+F with xdotool) and what its counter says once the test has typed.
(async () => {
  try {
    const content = await until(() => document.querySelector(".cm-content"));
    if (!content) return report("error no editor");
    content.focus();
    report("editor-focused");
    const box = await until(() => document.querySelector(".zudoze-find"));
    if (!box) return report("error no find box");
    report(`find-open focused=${document.activeElement && document.activeElement.id}`);
    const counted = await until(() => {
      const c = box.querySelector(".jf-count");
      return c && c.textContent.includes("/") && box.querySelector("#jf-find").value === "beta" ? c.textContent : null;
    });
    report(`find-count ${counted}`);
    report(`find-marks ${document.querySelectorAll(".cm-searchMatch").length}`);

    // The test closes the box with Escape and opens the outline with Ctrl+Shift+I.
    const closed = await until(() => !document.querySelector(".zudoze-find"));
    report(`find-closed ${closed ? "yes" : "no"} marks=${document.querySelectorAll(".cm-searchMatch").length}`);
    const rows = await until(() => {
      const r = document.querySelectorAll(".outline-panel .outline-row");
      return r.length ? r : null;
    });
    report(`outline-rows ${rows ? [...rows].map((r) => r.querySelector(".outline-label").textContent).join("|") : "none"}`);

    // The QR dialog draws its preview with the page's own canvas.
    document.querySelector('[aria-label="QR code"]').click();
    const field = await until(() => document.querySelector(".qr-modal input"));
    const set = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value").set;
    set.call(field, "https://example.org/zudoze");
    field.dispatchEvent(new Event("input", { bubbles: true }));
    const img = await until(() => {
      const i = document.querySelector(".qr-preview img");
      return i && i.complete && i.naturalWidth > 0 ? i : null;
    });
    report(`qr-preview ${img ? img.naturalWidth : 0}`);
    report("done");
  } catch (e) {
    report(`error ${e}`);
  }
})();
