// Runs inside the real window (smoke builds only): reports through the
// "zudozeSmoke" handler what the page can do.
(async () => {
  try {
    report(`origin ${location.origin}`);
    const answer = await door({ cmd: "app_platform", args: {} });
    report(`invoke ${answer}`);
    const missing = await door({ cmd: "no_such_command", args: {} });
    report(`unknown ${missing}`);

    // Events: watch what the host sends, keeping the page's own listener.
    const original = window.__zudozeEvent;
    window.__zudozeEvent = (name, payload) => {
      report(`event ${name} ${JSON.stringify(payload)}`);
      if (original) original(name, payload);
    };

    // An inner frame must not reach the commands: it sees no handler.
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
    </${"script"}>`;
    document.body.appendChild(frame);
    // Requests of the wrong shape get no answer, and the window lives on.
    document.dispatchEvent(new CustomEvent("zudoze-request", { detail: JSON.stringify({ id: "x", cmd: 7 }) }));
    document.dispatchEvent(new CustomEvent("zudoze-request", { detail: { id: 1, cmd: "app_platform" } }));
    report(`after-odd ${await door({ cmd: 7, args: {} })}`);

    // The page is ready for hand-offs once it has taken its queue.
    const pending = await door({ cmd: "take_pending_open", args: {} });
    report(`pending ${pending}`);
    report("ready");

    // The framework commands: a refused one, a global shortcut that the test
    // presses with xdotool, full screen on and off, and an open dialog that
    // the test answers, whose pick then becomes readable.
    let pressed;
    const shortcutPressed = new Promise((r) => (pressed = r));
    const withEvents = window.__zudozeEvent;
    window.__zudozeEvent = (name, payload) => {
      if (name === "global-shortcut:event" && payload && payload.state === "Pressed") pressed();
      withEvents(name, payload);
    };
    const ipc = (cmd, args = {}) => door({ cmd, args });
      report(`plugin refused ${await ipc("plugin:window|set_size", { label: "main" })}`);
    report(
      `plugin shortcut ${await ipc("plugin:global-shortcut|register", { shortcuts: ["Control+Alt+K"], handler: 1 })}`,
    );
    report("plugins-ready");
    await shortcutPressed;
    const filled = () => window.innerWidth === screen.width && window.innerHeight === screen.height;
    await ipc("plugin:window|set_fullscreen", { label: "main", value: true });
    for (let i = 0; i < 30 && !filled(); i++) await sleep(100);
    const on = await ipc("plugin:window|is_fullscreen", { label: "main" });
    report(`plugin fullscreen on ${on} ${window.innerWidth}x${window.innerHeight} of ${screen.width}x${screen.height}`);
    await ipc("plugin:window|set_fullscreen", { label: "main", value: false });
    for (let i = 0; i < 30 && filled(); i++) await sleep(100);
    report(`plugin fullscreen off ${await ipc("plugin:window|is_fullscreen", { label: "main" })}`);
    const picked = await ipc("plugin:dialog|open", {
      options: { title: "Smoke open", filters: [{ name: "Markdown", extensions: ["md"] }] },
    });
    report(`plugin dialog ${picked}`);
    const path = JSON.parse(picked).ok;
    report(`plugin read ${await ipc("plugin:fs|read_text_file", { path })}`);
    const accepted = await ipc("plugin:dialog|message", { message: "Smoke?", title: "Smoke message", buttons: "OkCancel" });
    report(`plugin message ${accepted}`);
    const folder = path.slice(0, path.lastIndexOf("/"));
    const saved = await ipc("plugin:dialog|save", { options: { title: "Smoke save", defaultPath: `${folder}/saved.md` } });
    report(`plugin save ${saved}`);
    const target = JSON.parse(saved).ok;
    report(`plugin write ${await ipc("plugin:fs|write_text_file", { path: target, data: "saved text" })}`);
    report(`plugin reread ${await ipc("plugin:fs|read_text_file", { path: target })}`);
    report("plugins-done");

    // A note opened from the command line, edited with real keys and saved
    // with Ctrl+S: the page puts the caret in its editor, the test types.
    const tab = [...document.querySelectorAll(".tab-name")].find((el) => el.textContent === "first.md");
    const box = tab ? tab.getBoundingClientRect() : null;
    const clicked = new Promise((resolve) => {
      const check = () => (document.querySelector('[role="tab"][aria-selected="true"] .tab-name')?.textContent === "first.md" ? resolve() : setTimeout(check, 100));
      check();
    });
    if (box) report(`tab-at ${Math.round(box.x + box.width / 2)} ${Math.round(box.y + box.height / 2)}`);
    await Promise.race([clicked, sleep(15000)]);
    await sleep(300);
    const content = document.querySelector(".cm-content");
    if (content) {
      content.focus();
      const range = document.createRange();
      range.selectNodeContents(content);
      range.collapse(false);
      const selection = window.getSelection();
      selection.removeAllRanges();
      selection.addRange(range);
    }
    report(`editor-focused ${content ? "yes" : "no"}`);
  } catch (e) {
    report(`error ${e}`);
  }
})();
