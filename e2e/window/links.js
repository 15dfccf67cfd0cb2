// Links in the real window (run by scripts/window-links.sh after lib.js): the
// app's own page hands a clicked link to the system; a link in a message body
// or an HTML file's preview only ever reaches the viewer's own question.
// Each step reports where the test should click, then what the click gave.
(async () => {
  const view = await until(() => document.querySelector(".html-preview-frame, .email-body"), 30000);
  if (!view) return report("no-viewer");
  await sleep(800);
  const frameAt = (x, y) => {
    const f = view.getBoundingClientRect();
    return `${Math.round(f.left + x)} ${Math.round(f.top + y)}`;
  };
  // After the test's click: the question that came up (or "none" when none
  // came within the wait), answered with Cancel.
  const answer = async (name, wantDialog) => {
    const dialog = await until(() => document.querySelector("[role=dialog]"), wantDialog ? 15000 : 2500);
    const text = dialog ? dialog.textContent.replace(/\s+/g, " ").trim() : "none";
    [...(dialog?.querySelectorAll("button") ?? [])].find((b) => b.textContent === "Cancel")?.click();
    await sleep(300);
    report(`result ${name} ${text}`);
  };

  if (view.classList.contains("email-body")) {
    const doc = view.contentDocument;
    report(`email-live ${doc.querySelectorAll("[href]:not([href^='about:srcdoc#zudoze-link-']), [*|href]:not([href])").length}`);
    view.scrollIntoView({ block: "start" });
    await sleep(300);
    for (const name of ["anchor", "area", "svg", "mathml"]) {
      const el = doc.querySelector(`[data-zudoze-href$='/${name}']`);
      if (!el) {
        report(`result ${name} missing`);
        continue;
      }
      // An area is clicked through its picture, inside the area's own top strip.
      const r = (el.localName === "area" ? doc.querySelector("img[usemap]") : el).getBoundingClientRect();
      report(`at ${name} ${frameAt(r.left + Math.min(20, r.width / 2), r.top + Math.min(30, r.height / 2))}`);
      await answer(name, true);
    }
    // Middle and right clicks on a link open nothing and ask nothing.
    const a = doc.querySelector("[data-zudoze-href$='/anchor']");
    const r = a.getBoundingClientRect();
    for (const name of ["middle", "right"]) {
      report(`at ${name} ${frameAt(r.left + 20, r.top + r.height / 2)}`);
      await answer(name, false);
    }
    report(`email-still ${view.contentWindow.location.href.slice(0, 12)}`);
  } else {
    // The preview's link sits at the frame's top left corner (the file says so).
    report(`at preview ${frameAt(100, 40)}`);
    await answer("preview", true);
  }
  report(`page-still ${location.href}`);
  report("settled");
})();
