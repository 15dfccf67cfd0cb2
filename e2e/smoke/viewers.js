// Runs in the real window (smoke builds): watches the HTML preview or the
// e-mail viewer that the test opened and reports what the frames could do.
(async () => {
  let attackDone = false;
  window.addEventListener("message", (e) => {
    const d = e.data;
    if (d && typeof d === "object" && typeof d.zudozeAttack === "string") {
      report(`attack ${d.zudozeAttack}`);
      if (d.zudozeAttack === "done") attackDone = true;
    }
    else if (typeof d === "string" && d.startsWith("xss-")) report(`xss-ran ${d}`);
  });
  let view = null;
  for (let i = 0; i < 150 && !view; i++) {
    view = document.querySelector(".html-preview-frame, .email-body, .email-view-error");
    if (!view) await sleep(100);
  }
  if (!view) return report("no-viewer");
  if (view.classList.contains("email-view-error")) return report(`email-error ${view.textContent}`);
  report(`frame ${view.className} sandbox=${view.getAttribute("sandbox")}`);
  if (view.classList.contains("html-preview-frame")) {
    for (let i = 0; i < 100 && !attackDone; i++) await sleep(100);
    // The toolbar: zoom in one step, then split, then source.
    const bar = document.querySelector(".html-toolbar");
    const press = (label) =>
      [...bar.querySelectorAll("button")].find((b) => b.textContent === label || b.getAttribute("aria-label") === label)?.click();
    press("Zoom in");
    await sleep(300);
    report(`html-zoom ${bar.querySelector(".html-zoom-level")?.textContent} stored ${localStorage.getItem("zudoze.htmlZoom")}`);
    press("Split");
    await sleep(500);
    const area = document.querySelector(".html-tab .editor-area");
    report(`html-split ${area?.className} editor=${area?.querySelector(".html-source:not([hidden]) .cm-editor") ? "shown" : "hidden"} preview=${area?.querySelector(".html-preview-frame") ? "shown" : "hidden"}`);
    press("Source");
    await sleep(300);
    report(`html-source preview=${document.querySelector(".html-preview-frame") ? "shown" : "gone"} zoom-group=${bar.querySelector(".html-zoom") ? "shown" : "gone"}`);
    press("Preview");
    await sleep(300);
  }
  if (view.classList.contains("email-body")) {
    for (let i = 0; i < 50 && view.contentDocument?.readyState !== "complete"; i++) await sleep(100);
    await sleep(2500);
    const doc = view.contentDocument;
    report(`email-scripts ${doc ? doc.querySelectorAll("script").length : "none"}`);
    report(`email-csp ${doc?.querySelector('meta[http-equiv="Content-Security-Policy"]')?.getAttribute("content")}`);
    report(`email-blocked ${doc ? doc.querySelectorAll(".zudoze-blocked").length : "none"}`);
    report(`email-height ${view.getBoundingClientRect().height > 160 ? "sized" : "unsized"}`);
    const button = [...document.querySelectorAll(".email-toolbar button")].find((b) => /web image/.test(b.textContent));
    report(`email-web-button ${button ? button.textContent.trim() : "none"}`);
    const pills = [...document.querySelectorAll(".email-pill")].map((p) => p.className.replace("email-pill ", "")).join(",");
    report(`email-pills ${pills || "none"}; ${document.querySelector(".email-evidence")?.textContent}`);
    report(`email-subject ${document.querySelector(".email-subject")?.textContent}`);
    const risky = document.querySelector(".email-att-risky");
    report(`email-risky ${risky ? risky.getAttribute("title") : "none"}`);
    const format = document.querySelector(".email-readonly")?.textContent ?? "";
    if (format.includes("Outlook")) {
      const names = [...document.querySelectorAll(".email-att-name")].map((e) => e.textContent).join(",");
      report(`msg ${format} from=${document.querySelector(".email-sender strong")?.textContent} attachments=${names}`);
      report("settled");
      return;
    }
    // The test clicks the link with the real pointer: it must ask first.
    const link = doc?.querySelector("a[data-zudoze-href^='https://']");
    report(`email-link-href ${link ? link.getAttribute("href") : "no-link"}`);
    if (link) {
      link.scrollIntoView({ block: "center" });
      await sleep(300);
      const f = view.getBoundingClientRect();
      const r = link.getBoundingClientRect();
      report(`email-link-at ${Math.round(f.left + r.left + r.width / 2)} ${Math.round(f.top + r.top + r.height / 2)}`);
    }
    let dialog = null;
    for (let i = 0; i < 100 && !dialog; i++) {
      await sleep(100);
      dialog = document.querySelector("[role=dialog]");
    }
    report(`email-link-dialog ${dialog ? dialog.textContent.replace(/\s+/g, " ").trim() : "none"}`);
    const cancel = dialog && [...dialog.querySelectorAll("button")].find((b) => b.textContent === "Cancel");
    cancel?.click();
    await sleep(300);
    const afterCancel = `email-after-cancel ${view.contentWindow?.location.href.slice(0, 12)} ${document.querySelector("[role=dialog]") ? "dialog" : "closed"}`;
    report(afterCancel);
    // Convert to note: the test answers the save dialog with its proposal.
    const convert = [...document.querySelectorAll(".email-toolbar button")].find((b) => b.textContent === "Convert to note");
    report("email-convert");
    convert?.click();
    let saved = "";
    for (let i = 0; i < 150 && !saved.startsWith("Saved"); i++) {
      await sleep(100);
      saved = document.querySelector("[role=status]")?.textContent || "";
    }
    report(`email-converted ${saved || "nothing"}`);
  }
  await sleep(500);
  report(`page-still ${location.href}`);
  report("settled");
})();
