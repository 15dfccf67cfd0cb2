// Runs inside the real window for scripts/window-plan-export.sh: reports where the plan's Export menu, its
// items and the column dialog's Export button are, the status line, and, once the HTML page is saved, what
// that page draws when WebKit runs it in a sandboxed frame.
(async () => {
  const byText = (root, sel, text) => [...root.querySelectorAll(sel)].find((b) => b.textContent.trim() === text);
  try {
    for (let i = 0; i < 200 && !document.querySelector(".plan-view .plan-trow"); i++) await sleep(100);
    const view = document.querySelector(".plan-view");
    if (!view) return report("error no plan view");
    report(`at export ${at(view.querySelector('button[aria-label="Export"]'))}`);
    window.addEventListener("message", (e) => {
      if (e.data && e.data.planPage) report(`page ${e.data.planPage}`);
    });
    let last = "";
    let pageLoaded = false;
    setInterval(async () => {
      const items = [...document.querySelectorAll(".export-menu .menu-item")];
      const dialog = document.querySelector(".plan-export-modal");
      const status = document.querySelector('[data-testid="status-message"]')?.textContent ?? "";
      const html = byText(document, ".export-menu .menu-item", "HTML");
      const go = dialog && byText(dialog, "button", "Export");
      const line = `state menu=[${items.map((i) => i.textContent).join(",")}] dialog=${!!dialog} ticks=${dialog?.querySelectorAll("input:checked").length ?? 0} status=[${status}]`;
      if (line !== last) {
        report((last = line));
        if (html) report(`at html ${at(html)}`);
        if (go) report(`at dialog-export ${at(go)}`);
      }
      if (status === "Exported launch.html" && !pageLoaded) {
        pageLoaded = true;
        const path = document.querySelector('[data-testid="status-path"]')?.textContent.replace(/\.md$/, ".html");
        let text;
        try {
          // The bridge answers with the reply's JSON: {"ok": the file's text}.
          text = JSON.parse(await door({ cmd: "read_text_file", args: { path } })).ok;
        } catch (e) {
          return report(`page unread ${path} ${e}`);
        }
        // The saved page as it is, with one line after it that reports what it drew.
        const probe = `<script>setTimeout(() => parent.postMessage({ planPage: "rows=" + document.querySelectorAll(".plan-trow").length +
          " bars=" + document.querySelectorAll(".plan-bar").length + " summary=" + document.querySelectorAll(".plan-summary").length +
          " milestone=" + document.querySelectorAll(".plan-milestone").length + " links=" + document.querySelectorAll(".plan-dep-link").length +
          " title=[" + document.title + "] errors=[" + window.__errors.join(" | ") + "]" }, "*"), 300);</` + "script>";
        // Errors of the page's own script are caught from the start, so a failure shows what it was.
        const catcher = "<script>window.__errors = []; window.addEventListener('error', (e) => window.__errors.push(e.message));</" + "script>";
        const frame = document.createElement("iframe");
        frame.setAttribute("sandbox", "allow-scripts");
        frame.style.cssText = "position:fixed;left:40px;top:120px;width:1200px;height:600px;z-index:9999;background:#fff;border:2px solid #333";
        frame.srcdoc = text.replace("<head>", "<head>" + catcher) + probe;
        document.body.appendChild(frame);
      }
    }, 100);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
