// Put before every script that runs inside the real window (smoke builds only):
// the steps they all take. A script reports through "zudozeSmoke"; the check
// reads those lines from the app's log as "SMOKE <text>".
const report = (text) => window.webkit.messageHandlers.zudozeSmoke.postMessage(String(text));
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
const until = async (test, ms = 20000) => {
  for (let t = 0; t < ms; t += 100) {
    const v = test();
    if (v) return v;
    await sleep(100);
  }
  return null;
};
const byLabel = (label) => document.querySelector(`[aria-label="${label}"]`);
const buttonNamed = (name) => [...document.querySelectorAll("button")].find((b) => b.textContent.trim().startsWith(name));
// The middle of an element, in the window's coordinates, for xdotool to click.
const at = (el) => {
  const r = el.getBoundingClientRect();
  return `${Math.round(r.left + r.width / 2)} ${Math.round(r.top + r.height / 2)}`;
};
const where = (name, el) => el && report(`at ${name} ${at(el)}`);
// The window's door, as web/host/transport.ts uses it: a request event on the
// document, answered by an event; resolves with the raw answer text.
let nextDoorId = 1000000;
const door = ({ cmd, args }) =>
  new Promise((resolve) => {
    const id = nextDoorId++;
    const onAnswer = (e) => {
      const m = JSON.parse(e.detail);
      if (m.id !== id) return;
      document.removeEventListener("zudoze-answer", onAnswer);
      resolve(m.answer);
    };
    document.addEventListener("zudoze-answer", onAnswer);
    document.dispatchEvent(new CustomEvent("zudoze-request", { detail: JSON.stringify({ id, cmd, args }) }));
  });
// The shown tab's editor pane, and what is inside it (an array for the many).
const shownPane = () => document.querySelector(".editor-pane:not([hidden])");
const inPane = (sel) => shownPane()?.querySelector(sel) ?? null;
const allInPane = (sel) => [...(shownPane()?.querySelectorAll(sel) ?? [])];
// A press on the status bar's mode button NAME ("Live", "Reading", "Source"); resolves once the shown
// editor draws its lines in that mode, or null.
const switchMode = async (name) => {
  const button = [...document.querySelectorAll(".mode-switch button")].find((b) => b.textContent === name);
  if (!button) return false;
  button.click();
  return until(() => inPane(`.editor-host[data-mode="${name.toLowerCase()}"] .cm-line`), 10000);
};
// The caret at the end of the shown note's last line, the editor focused: away from every mark that the
// live preview draws only around the caret.
const caretToEnd = () => {
  inPane(".cm-content").focus();
  const lines = allInPane(".cm-line");
  const range = document.createRange();
  range.selectNodeContents(lines[lines.length - 1]);
  range.collapse(false);
  getSelection().removeAllRanges();
  getSelection().addRange(range);
};
