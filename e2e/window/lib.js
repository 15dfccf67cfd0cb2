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
