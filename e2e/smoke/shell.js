// Runs inside the real window for scripts/window-shell.sh: reports where the
// editor is, the events the host sends, then every change of the page's
// title, status message, editor text, focus and word count.
(async () => {
  const editor = () => document.querySelector(".editor-pane:not([hidden]) .cm-content");
  // Where the editor's caret is, and where the browser's is, as offsets in the note's text.
  const caret = () => {
    const content = editor();
    const view = content?.cmTile?.root?.view;
    if (!view) return "head=? dom=?";
    let dom = "?";
    const sel = document.getSelection();
    if (sel && sel.focusNode && content.contains(sel.focusNode)) {
      try {
        dom = String(view.posAtDOM(sel.focusNode, sel.focusOffset));
      } catch {
        dom = "!";
      }
    } else if (sel && sel.focusNode) dom = "out";
    return `head=${view.state.selection.main.head} dom=${dom}`;
  };
  try {
    // WebKit hands the page pointer and key events through queues of their own, so a
    // click sent before some keys can reach the page after them: checks wait for this
    // line before they type.
    document.addEventListener("mouseup", (e) => report(`mouseup ${e.clientX} ${e.clientY}`), true);
    // The page installs its own receiver when it first listens: wrap whichever is there.
    const wrapEvents = () => {
      const inner = window.__zudozeEvent;
      if (inner && inner.smokeWrapped) return;
      const wrapper = (name, payload) => {
        report(`event ${name} ${JSON.stringify(payload)}`);
        if (inner) inner(name, payload);
      };
      wrapper.smokeWrapped = true;
      window.__zudozeEvent = wrapper;
    };
    wrapEvents();
    setInterval(wrapEvents, 50);
    for (let i = 0; i < 600 && !editor(); i++) await sleep(100);
    const content = editor();
    if (!content) return report(`error no editor: ${document.title} ${document.body.innerText.slice(0, 200)}`);
    const r = content.getBoundingClientRect();
    report(`editor-at ${Math.round(r.left + 40)} ${Math.round(r.top + 10)}`);
    let last = "";
    setInterval(() => {
      const line = `state title=[${document.title}] status=[${
        document.querySelector('[data-testid="status-message"]')?.textContent ?? ""
      }] text=[${editor()?.textContent ?? ""}] focused=${document.activeElement === editor()} ${caret()} words=[${
        document.querySelector('[data-testid="word-count"]')?.textContent ?? ""
      }]`;
      if (line !== last) report((last = line));
    }, 100);
    report("ready");
  } catch (e) {
    report(`error ${e}`);
  }
})();
