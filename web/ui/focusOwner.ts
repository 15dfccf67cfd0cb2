// The one place the page moves the keyboard later than the user's own press:
// after a frame, a pause or an answer. A request made now runs only if the
// keyboard is still where it was when asked (or nowhere, the body, as after
// the focused element was taken down), the user has pressed no pointer
// since, and has typed nowhere else meanwhile; so a late pass never pulls the
// keys from a field the user went to. A newer request replaces an older one.
// Focusing in direct answer to a click or key needs none of this.

/** When a request runs: at the next frame, or after so many milliseconds. */
export type FocusWhen = "frame" | number;

export interface FocusRequest {
  /** Moves the keyboard (and perhaps the caret); run at each of `when` while the request stands. */
  run: () => void;
  when?: FocusWhen | FocusWhen[];
  /** Where the run puts the keyboard: already there counts as not moved elsewhere. */
  target?: () => Element | null | undefined;
  /** Checked before each run: false drops the request. */
  stillWanted?: () => boolean;
}

interface Pending {
  askedFrom: Element | null;
  inputs: number;
  cancels: (() => void)[];
  done: boolean;
}

let current: Pending | null = null;
/** Pointer presses, and keys typed into an element, since the page started. */
let userInputs = 0;
let listening: Document | null = null;

function isNowhere(el: Element | null, doc: Document): boolean {
  return el === null || el === doc.body || el === doc.documentElement;
}

function listen(doc: Document): void {
  if (listening === doc) return;
  listening = doc;
  // Capture on the window, registered when this module loads (before the page's own listeners):
  // counted before any handler of the page sees the event, so a request made in answer to this
  // very press or key is newer than it.
  const win = doc.defaultView;
  if (!win) return;
  win.addEventListener("pointerdown", () => void userInputs++, true);
  win.addEventListener("mousedown", () => void userInputs++, true);
  win.addEventListener(
    "keydown",
    (e) => {
      // Keys with the keyboard nowhere are what a pending request is about to give a home.
      if (!isNowhere(e.target instanceof Element ? e.target : null, doc)) userInputs++;
    },
    true,
  );
}

/** Whether the keyboard is still the request's to move. */
function stillOurs(p: Pending, doc: Document, target: Element | null | undefined): boolean {
  if (userInputs !== p.inputs) return false;
  const now = doc.activeElement;
  return now === p.askedFrom || isNowhere(now, doc) || (!!target && now === target);
}

/**
 * Asks for the keyboard to be moved later (by default at the next frame).
 * Returns a function that drops the request.
 */
export function requestFocus(req: FocusRequest, doc: Document = document): () => void {
  listen(doc);
  current?.cancels.forEach((c) => c());
  if (current) current.done = true;
  const p: Pending = { askedFrom: doc.activeElement, inputs: userInputs, cancels: [], done: false };
  current = p;
  const whens = req.when === undefined ? ["frame" as const] : Array.isArray(req.when) ? req.when : [req.when];
  let left = whens.length;
  const go = () => {
    if (p.done) return;
    left--;
    const ok = stillOurs(p, doc, req.target?.()) && (req.stillWanted?.() ?? true);
    if (!ok || left === 0) {
      p.done = true;
      p.cancels.forEach((c) => c());
      if (current === p) current = null;
    }
    if (!ok) return;
    try {
      req.run();
    } finally {
      // A later pass compares against where this one put the keyboard.
      p.askedFrom = doc.activeElement;
    }
  };
  const win = doc.defaultView ?? window;
  for (const w of whens) {
    if (w === "frame") {
      const id = win.requestAnimationFrame(go);
      p.cancels.push(() => win.cancelAnimationFrame(id));
    } else {
      const id = win.setTimeout(go, w);
      p.cancels.push(() => win.clearTimeout(id));
    }
  }
  return () => {
    if (p.done) return;
    p.done = true;
    p.cancels.forEach((c) => c());
    if (current === p) current = null;
  };
}

if (typeof document !== "undefined") listen(document);
