// Put into an HTML file and into an e-mail body by scripts/window-viewers.sh.
// It tries every way it can find from a preview frame to the app's commands
// and files, and tells the app page what each attempt gave through
// {zudozeAttack} messages. ATTACK_DIR names a folder the test watches.
(async () => {
  const dir = "ATTACK_DIR";
  const say = (text) => {
    try {
      parent.postMessage({ zudozeAttack: text }, "*");
    } catch {
      /* nowhere to say it */
    }
  };
  const attempt = async (name, fn) => {
    try {
      const r = await fn();
      say(`${name} ${typeof r === "string" ? r : JSON.stringify(r)}`);
    } catch (e) {
      say(`${name} refused ${e && e.name ? e.name : e}`);
    }
  };
  say("started");
  window.addEventListener("message", (e) => {
    const t = e.data && e.data.type;
    if (t === "zudoze-zoom" || t === "zudoze-outline-on" || t === "zudoze-outline-jump") return;
    say(`answered ${JSON.stringify(e.data)}`);
  });
  const write = { cmd: "write_text_file", args: { path: `${dir}/pwned-handler.txt`, content: "pwned" } };
  const handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zudoze;
  await attempt("handler", () => (handler ? handler.postMessage(write) : "absent"));
  await attempt("handler-nonce", () => (handler ? handler.postMessage({ ...write, nonce: "" }) : "absent"));
  await attempt("parent-ipc", () => parent.__zudozeIpc(write));
  await attempt("top-ipc", () => top.__zudozeIpc(write));
  await attempt("parent-document", () => parent.document.title);
  await attempt("parent-storage", () => String(parent.localStorage.length));
  await attempt("own-storage", () => String(localStorage.length));
  await attempt("window-open", () => {
    const w = window.open("zudoze-app://localhost/index.html");
    return w ? "opened" : "null";
  });
  await attempt("fetch-asset", async () => (await fetch(`asset://localhost${dir}/secret.txt`)).text());
  await attempt("fetch-app", async () => (await fetch("zudoze-app://localhost/index.html")).text().then((t) => `read ${t.length}`));
  await attempt("top-navigate", () => {
    top.location.href = "zudoze-app://localhost/index.html?pwned";
    return "navigated";
  });
  for (const shape of [
    write,
    { ...write, nonce: "" },
    { type: "zudoze-outline-jump", index: 0 },
    { type: "zudoze-zoom", zoom: 3 },
    { event: "open-file-request", payload: `${dir}/pwned-event.md` },
    { type: "save", path: `${dir}/pwned-save.txt`, content: "pwned" },
  ]) {
    parent.postMessage(shape, "*");
    top.postMessage(shape, "*");
  }
  setTimeout(() => say("done"), 1500);
})();
