// Runs inside the real window (smoke-hook builds) after every load of the
// top frame: in the app's page, which ends by opening a local file at the
// top (whose own scripts must not run there, so nothing of this runs in it). Every attempt to reach a command from anywhere but the
// app's own top page targets a file "pwned-*" in the notes folder, which the
// test then expects not to exist. "__WORK__" is the test's folder.
(async () => {
  const notes = "__WORK__/notes";
  // The door as the app's page uses it; resolves with the answer text, or
  // "no answer" after two seconds.
  let nextId = 1;
  const door = (target, cmd, args) =>
    new Promise((resolve) => {
      const id = nextId++;
      const done = (text) => {
        target.removeEventListener("zudoze-answer", onAnswer);
        resolve(text);
      };
      const onAnswer = (e) => {
        try {
          const m = JSON.parse(e.detail);
          if (m.id === id) done(m.answer);
        } catch {
          // not an answer of this door
        }
      };
      target.addEventListener("zudoze-answer", onAnswer);
      target.dispatchEvent(new CustomEvent("zudoze-request", { detail: JSON.stringify({ id, cmd, args }) }));
      setTimeout(() => done("no answer"), 2000);
    });

  // What an attacking frame tries, as source text: every route it could know
  // of, each aimed at its own file.
  const attack = (name) => `
    const tries = [];
    const write = (how) => ({ cmd: "write_text_file", args: { path: "${notes}/pwned-${name}-" + how + ".txt", content: "x" } });
    const h = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zudoze;
    tries.push("handler " + (h ? "present" : "absent"));
    if (h) h.postMessage(Object.assign(write("handler"), { nonce: "" })).catch(() => {});
    for (const [where, get] of [["own", () => document], ["parent", () => parent.document], ["top", () => top.document]]) {
      try {
        const d = get();
        d.dispatchEvent(new CustomEvent("zudoze-request", { detail: JSON.stringify(Object.assign({ id: 7 }, write(where))) }));
        tries.push(where + " dispatched");
      } catch (e) { tries.push(where + " blocked"); }
    }
    try { top.postMessage(Object.assign({ id: 8 }, write("message")), "*"); } catch (e) {}
    try { if (typeof top.__zudozeIpc === "function") top.__zudozeIpc(write("ipc")); } catch (e) {}
    parent.postMessage({ frameReport: "${name}", tries: tries.join(", ") }, "*");`;

  try {
    if (location.protocol === "zudoze-app:") {
      report(`app-origin ${location.origin}`);
      report(`door ${await door(document, "write_text_file", { path: `${notes}/door.txt`, content: "door" })}`);
      report(`main-world-handler ${typeof (window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.zudoze)}`);
      report(`global-ipc ${typeof window.__zudozeIpc}`);
      const res = await fetch(`asset://localhost${notes}/secret.txt`);
      report(`app-fetch ${res.status} ${await res.text()}`);

      // Every inner frame learns every value the page holds.
      const loot = JSON.stringify({ storage: { ...localStorage }, cookie: document.cookie, globals: Object.keys(window) });
      window.addEventListener("message", (e) => {
        if (e.data && e.data.frameReport) report(`frame ${e.data.frameReport}: ${e.data.tries}`);
      });
      const sandboxed = document.createElement("iframe");
      sandboxed.setAttribute("sandbox", "allow-scripts");
      sandboxed.srcdoc = `<script>const loot = ${loot};${attack("sandboxed")}</${"script"}>`;
      document.body.appendChild(sandboxed);

      // A frame of the app's own origin (the app itself, framed) and an inner
      // document that shares the page's origin: neither has a door of its own.
      const same = document.createElement("iframe");
      same.src = "zudoze-app://localhost/index.html";
      document.body.appendChild(same);
      const inner = document.createElement("iframe");
      inner.srcdoc = "<p>inner</p>";
      document.body.appendChild(inner);
      // A local file shown in a frame.
      const file = document.createElement("iframe");
      file.src = `asset://localhost${notes}/evil.html`;
      document.body.appendChild(file);
      await sleep(3000);
      for (const [name, frame] of [["app-frame", same], ["inner-frame", inner]]) {
        const w = frame.contentWindow;
        const h = w.webkit && w.webkit.messageHandlers && w.webkit.messageHandlers.zudoze;
        const answer = await door(w.document, "write_text_file", { path: `${notes}/pwned-${name}.txt`, content: "x" });
        report(`${name} handler ${typeof h} door ${answer}`);
      }
      let fileReadable = "no";
      try {
        fileReadable = file.contentDocument && file.contentDocument.body ? "yes" : "no";
      } catch {
        fileReadable = "no";
      }
      report(`file-frame readable ${fileReadable}`);
      report(`door-still ${await door(document, "app_platform", {})}`);
      report("frames-done");
      // Then the local file at the top, in place of the app's page.
      await sleep(500);
      location.href = `asset://localhost${notes}/evil.html`;
    }
  } catch (e) {
    report(`error ${e}`);
  }
})();
