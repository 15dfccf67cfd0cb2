// Runs inside the real window (smoke builds only): reports through the
// "zudozeSmoke" handler what the page can do.
(async () => {
  const report = (text) => window.webkit.messageHandlers.zudozeSmoke.postMessage(String(text));
  try {
    report(`origin ${location.origin}`);
    const answer = await window.__zudozeIpc({ cmd: "app_platform", args: {} });
    report(`invoke ${answer}`);
    const missing = await window.__zudozeIpc({ cmd: "no_such_command", args: {} });
    report(`unknown ${missing}`);

    // Events: watch what the host sends, keeping the page's own listener.
    const original = window.__zudozeEvent;
    window.__zudozeEvent = (name, payload) => {
      report(`event ${name} ${JSON.stringify(payload)}`);
      if (original) original(name, payload);
    };

    // An inner frame must not reach the commands, even though the message
    // handler is visible there.
    window.addEventListener("message", (e) => {
      if (e.data && e.data.smokeFrame) report(`frame ${e.data.smokeFrame}`);
    });
    const frame = document.createElement("iframe");
    frame.setAttribute("sandbox", "allow-scripts");
    frame.srcdoc = `<script>
      const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zudoze;
      if (!h) parent.postMessage({ smokeFrame: "no-handler" }, "*");
      else h.postMessage({ cmd: "app_platform", args: {} })
        .then((r) => parent.postMessage({ smokeFrame: String(r) }, "*"),
              (e) => parent.postMessage({ smokeFrame: "rejected " + e }, "*"));
    <\/script>`;
    document.body.appendChild(frame);

    // The page is ready for hand-offs once it has taken its queue.
    const pending = await window.__zudozeIpc({ cmd: "take_pending_open", args: {} });
    report(`pending ${pending}`);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
