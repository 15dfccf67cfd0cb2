// Runs in the real window (smoke builds): watches the HTML preview or the
// e-mail viewer that the test opened and reports what the frames could do.
(async () => {
  const report = (text) => window.webkit.messageHandlers.zudozeSmoke.postMessage(String(text));
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  window.addEventListener("message", (e) => {
    const d = e.data;
    if (d && typeof d === "object" && typeof d.zudozeAttack === "string") report(`attack ${d.zudozeAttack}`);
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
    // A click on a link in the body asks first instead of navigating.
    const link = doc?.querySelector("a[href^='https://']");
    link?.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, view: doc.defaultView }));
    await sleep(500);
    const dialog = document.querySelector("[role=dialog], [role=alertdialog]");
    report(`email-link-dialog ${dialog ? dialog.textContent.replace(/\s+/g, " ").trim() : "none"}`);
  }
  await sleep(500);
  report(`page-still ${location.href}`);
  report("settled");
})();
