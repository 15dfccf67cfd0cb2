// The diagram and media viewer: a full-window overlay that shows one diagram
// or a row of pictures large, with zoom, pan, fit, previous and next, copy as
// PNG and text extraction. Plain DOM, so the editor's widgets and any viewer
// can open it without a component tree; at most one is open at a time.
import { ocrImage, ocrProvider } from "./ocr";

export type ViewerItem =
  | { kind: "diagram"; svg: SVGSVGElement; title: string; code: string }
  | { kind: "image"; title: string; load: () => Promise<string | null>; ocrPath: () => Promise<string | null> };

const MIN_SCALE = 0.05;
const MAX_SCALE = 8;
const STEP = 1.25;
const FIT_MARGIN = 48;
const TOAST_MS = 2600;

let closeOpen: (() => void) | null = null;

export const isDiagramViewerOpen = () => closeOpen !== null;

export function openDiagramViewer(svg: SVGSVGElement, title: string, code: string): void {
  openMediaViewer([{ kind: "diagram", svg, title, code }], 0);
}

function button(label: string, title: string, cls = "dv-btn"): HTMLButtonElement {
  const b = document.createElement("button");
  b.type = "button";
  b.className = cls;
  b.textContent = label;
  b.title = title;
  b.setAttribute("aria-label", title);
  return b;
}

function div(cls: string, ...children: Node[]): HTMLDivElement {
  const d = document.createElement("div");
  d.className = cls;
  d.append(...children);
  return d;
}

/** The scale that fits content of this size into the stage. */
export function fitScale(stageW: number, stageH: number, w: number, h: number, cap: number): number {
  return Math.max(MIN_SCALE, Math.min((stageW - FIT_MARGIN) / w, (stageH - FIT_MARGIN) / h, cap));
}

export const clampScale = (s: number) => Math.min(MAX_SCALE, Math.max(MIN_SCALE, s));

export function openMediaViewer(items: readonly ViewerItem[], start: number): void {
  closeOpen?.();
  if (items.length === 0) return;
  const returnFocus = document.activeElement instanceof HTMLElement ? document.activeElement : null;
  const many = items.length > 1;

  const title = div("dv-title");
  const prev = button("‹", "Previous image (←)");
  const count = div("dv-count");
  const next = button("›", "Next image (→)");
  const nav = div("dv-group", prev, count, next);
  nav.hidden = !many;
  const zoomOut = button("−", "Zoom out (−)");
  const pct = div("dv-pct");
  pct.setAttribute("aria-live", "polite");
  const zoomIn = button("+", "Zoom in (+)");
  const fitBtn = button("Fit", "Fit to window (F)");
  const actual = button("100%", "Actual size (0)");
  const copy = button("Copy image", "Copy as image");
  const extract = button("Extract text", "Extract the text in this image");
  extract.hidden = true;
  const close = button("✕", "Close (Esc)", "dv-btn dv-close");
  const bar = div("dv-bar", title, nav, div("dv-group", zoomOut, pct, zoomIn), div("dv-group", fitBtn, actual, copy, extract), close);
  const layer = div("dv-layer");
  const help = div("dv-help");
  help.textContent = many
    ? "Scroll to zoom · drag to move · ← → other images · double-click: fit / actual size · Esc to close"
    : "Scroll to zoom · drag to move · double-click: fit / actual size · Esc to close";
  const stage = div("dv-stage", layer, help);
  const overlay = div("diagram-viewer", bar, stage);
  overlay.setAttribute("role", "dialog");
  overlay.setAttribute("aria-modal", "true");

  let index = 0;
  let natW = 1;
  let natH = 1;
  let cap = 4;
  let scale = 1;
  let x = 0;
  let y = 0;
  let fitted = true;
  let generation = 0;
  const pointers = new Map<number, { x: number; y: number }>();
  let pinch: { dist: number; mx: number; my: number } | null = null;
  let toast: HTMLDivElement | null = null;
  let toastTimer: ReturnType<typeof setTimeout> | undefined;
  let textPanel: HTMLDivElement | null = null;

  const apply = () => {
    layer.style.transform = `translate(${x}px, ${y}px) scale(${scale})`;
    pct.textContent = `${Math.round(scale * 100)}%`;
  };
  const placeAt = (s: number) => {
    scale = s;
    x = (stage.clientWidth - natW * s) / 2;
    y = (stage.clientHeight - natH * s) / 2;
    apply();
  };
  const fit = () => {
    fitted = true;
    placeAt(fitScale(stage.clientWidth, stage.clientHeight, natW, natH, cap));
  };
  const actualSize = () => {
    fitted = false;
    placeAt(1);
  };
  const zoomAt = (f: number, px: number, py: number) => {
    const n = clampScale(scale * f);
    x = px - ((px - x) * n) / scale;
    y = py - ((py - y) * n) / scale;
    scale = n;
    fitted = false;
    apply();
  };
  const zoomCentre = (f: number) => zoomAt(f, stage.clientWidth / 2, stage.clientHeight / 2);
  const say = (text: string) => {
    if (!toast) {
      toast = div("dv-toast");
      toast.setAttribute("role", "status");
      overlay.append(toast);
    }
    toast.textContent = text;
    toast.hidden = false;
    clearTimeout(toastTimer);
    toastTimer = setTimeout(() => toast && (toast.hidden = true), TOAST_MS);
  };
  const closePanel = () => {
    textPanel?.remove();
    textPanel = null;
  };

  const show = (i: number) => {
    index = i;
    const gen = ++generation;
    const item = items[i];
    closePanel();
    title.textContent = item.title;
    overlay.setAttribute("aria-label", item.title);
    count.textContent = `${i + 1} / ${items.length}`;
    prev.disabled = i === 0;
    next.disabled = i === items.length - 1;
    extract.hidden = true;
    layer.replaceChildren();
    if (item.kind === "diagram") {
      cap = 4;
      const svg = item.svg.cloneNode(true) as SVGSVGElement;
      const box = (item.svg.getAttribute("viewBox") ?? "").split(/[\s,]+/).map(Number);
      const rect = item.svg.getBoundingClientRect();
      natW = box.length === 4 && box[2] > 0 ? box[2] : rect.width || 600;
      natH = box.length === 4 && box[3] > 0 ? box[3] : rect.height || 400;
      svg.setAttribute("width", String(natW));
      svg.setAttribute("height", String(natH));
      svg.style.maxWidth = "none";
      layer.append(div("dv-diagram", svg));
      requestAnimationFrame(() => gen === generation && fit());
      return;
    }
    cap = 1;
    const img = document.createElement("img");
    img.className = "dv-img";
    img.alt = item.title;
    img.draggable = false;
    void item.load().then(async (url) => {
      if (gen !== generation) return;
      if (url === null) return say("This image cannot be found");
      img.src = url;
      try {
        await img.decode();
      } catch {
        if (gen === generation) say("This image could not be loaded");
        return;
      }
      if (gen !== generation) return;
      natW = img.naturalWidth || 1;
      natH = img.naturalHeight || 1;
      layer.append(img);
      fit();
    });
    void item.ocrPath().then((p) => {
      if (gen === generation) extract.hidden = p === null;
    });
  };

  const go = (d: number) => {
    const j = index + d;
    if (j >= 0 && j < items.length) show(j);
  };

  const copyImage = async () => {
    try {
      const item = items[index];
      const png = item.kind === "diagram" ? diagramPng(item.svg, natW, natH) : imagePng(item);
      await navigator.clipboard.write([new ClipboardItem({ "image/png": png })]);
      say("Copied as image");
    } catch {
      say("Could not copy the image");
    }
  };

  const extractText = async () => {
    const item = items[index];
    if (item.kind !== "image") return;
    const gen = generation;
    say("Extracting text…");
    try {
      const path = await item.ocrPath();
      if (path === null) throw new Error("This image is not a file on this device");
      const text = (await ocrImage(path)).trim();
      if (gen !== generation) return;
      if (text === "") return say("No text found in the image");
      showText(text);
    } catch (e) {
      if (gen === generation) say(e instanceof Error ? e.message : String(e));
    }
  };

  const showText = (text: string) => {
    closePanel();
    const copyText = button("Copy text", "Copy the extracted text");
    const closeText = button("✕", "Close the text");
    const head = div("dv-text-head", document.createTextNode("Text in this image"), copyText, closeText);
    const body = document.createElement("pre");
    body.className = "dv-text-body";
    body.textContent = text;
    textPanel = div("dv-text", head, body);
    overlay.append(textPanel);
    closeText.addEventListener("click", closePanel);
    copyText.addEventListener("click", () => {
      navigator.clipboard.writeText(text).then(
        () => say("Text copied"),
        () => {
          const range = document.createRange();
          range.selectNodeContents(body);
          const sel = getSelection();
          sel?.removeAllRanges();
          sel?.addRange(range);
          say("Selected. Copy with Ctrl+C");
        },
      );
    });
  };

  prev.addEventListener("click", () => go(-1));
  next.addEventListener("click", () => go(1));
  zoomIn.addEventListener("click", () => zoomCentre(STEP));
  zoomOut.addEventListener("click", () => zoomCentre(1 / STEP));
  fitBtn.addEventListener("click", fit);
  actual.addEventListener("click", actualSize);
  copy.addEventListener("click", () => void copyImage());
  extract.addEventListener("click", () => void extractText());
  close.addEventListener("click", () => closeOpen?.());

  const stagePoint = (e: { clientX: number; clientY: number }) => {
    const r = stage.getBoundingClientRect();
    return [e.clientX - r.left, e.clientY - r.top] as const;
  };
  stage.addEventListener(
    "wheel",
    (e) => {
      e.preventDefault();
      const delta = e.deltaY * (e.deltaMode === 1 ? 33 : e.deltaMode === 2 ? 400 : 1);
      const f =
        e.ctrlKey && Math.abs(delta) < 40
          ? Math.exp(-delta * 0.01)
          : Math.exp(-Math.sign(delta) * Math.min(Math.abs(delta), 100) * 0.0012);
      zoomAt(f, ...stagePoint(e));
    },
    { passive: false },
  );
  const pinchOf = () => {
    const [a, b] = [...pointers.values()];
    return { dist: Math.hypot(a.x - b.x, a.y - b.y) || 1, mx: (a.x + b.x) / 2, my: (a.y + b.y) / 2 };
  };
  stage.addEventListener("pointerdown", (e) => {
    stage.setPointerCapture?.(e.pointerId);
    pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
    stage.classList.add("dv-dragging");
    if (pointers.size === 2) pinch = pinchOf();
  });
  stage.addEventListener("pointermove", (e) => {
    const last = pointers.get(e.pointerId);
    if (!last) return;
    pointers.set(e.pointerId, { x: e.clientX, y: e.clientY });
    if (pointers.size >= 2 && pinch) {
      const now = pinchOf();
      x += now.mx - pinch.mx;
      y += now.my - pinch.my;
      const r = stage.getBoundingClientRect();
      zoomAt(now.dist / pinch.dist, now.mx - r.left, now.my - r.top);
      pinch = now;
    } else if (pointers.size === 1) {
      x += e.clientX - last.x;
      y += e.clientY - last.y;
      fitted = false;
      apply();
    }
  });
  const up = (e: PointerEvent) => {
    pointers.delete(e.pointerId);
    if (pointers.size < 2) pinch = null;
    if (pointers.size === 0) stage.classList.remove("dv-dragging");
  };
  stage.addEventListener("pointerup", up);
  stage.addEventListener("pointercancel", up);
  stage.addEventListener("dblclick", (e) => {
    if (fitted) zoomAt(1 / scale, ...stagePoint(e));
    else fit();
  });

  const onKey = (e: KeyboardEvent) => {
    if (e.ctrlKey || e.metaKey || e.altKey) return;
    const t = e.target;
    if (t instanceof HTMLInputElement || t instanceof HTMLTextAreaElement || (t instanceof HTMLElement && t.isContentEditable)) return;
    let handled = true;
    if (e.key === "Escape") {
      if (textPanel) closePanel();
      else closeOpen?.();
    } else if (e.key === "+" || e.key === "=") zoomCentre(STEP);
    else if (e.key === "-" || e.key === "_") zoomCentre(1 / STEP);
    else if (e.key === "0") actualSize();
    else if (e.key === "f" || e.key === "F") fit();
    else if ((e.key === "ArrowLeft" || e.key === "ArrowRight") && many) go(e.key === "ArrowLeft" ? -1 : 1);
    else handled = false;
    if (handled) {
      e.preventDefault();
      e.stopPropagation();
    }
  };
  const onResize = () => fitted && fit();
  window.addEventListener("keydown", onKey, true);
  window.addEventListener("resize", onResize);

  closeOpen = () => {
    window.removeEventListener("keydown", onKey, true);
    window.removeEventListener("resize", onResize);
    clearTimeout(toastTimer);
    generation++;
    overlay.remove();
    closeOpen = null;
    returnFocus?.focus({ preventScroll: true });
  };

  document.body.append(overlay);
  show(Math.min(Math.max(0, Math.floor(start)), items.length - 1));
  close.focus({ preventScroll: true });
}

/** A diagram as PNG bytes, drawn from its SVG at twice its natural size. */
async function diagramPng(svg: SVGSVGElement, w: number, h: number): Promise<Blob> {
  const copy = svg.cloneNode(true) as SVGSVGElement;
  copy.setAttribute("width", String(w));
  copy.setAttribute("height", String(h));
  copy.setAttribute("xmlns", "http://www.w3.org/2000/svg");
  const url = `data:image/svg+xml;charset=utf-8,${encodeURIComponent(new XMLSerializer().serializeToString(copy))}`;
  return drawPng(url, 2);
}

async function imagePng(item: Extract<ViewerItem, { kind: "image" }>): Promise<Blob> {
  const url = await item.load();
  if (url === null) throw new Error("no image");
  const blob = await (await fetch(url)).blob();
  if (blob.type === "image/png") return blob;
  return drawPng(URL.createObjectURL(blob), 1, true);
}

async function drawPng(url: string, factor: number, revoke = false): Promise<Blob> {
  try {
    const img = new Image();
    img.src = url;
    await img.decode();
    const canvas = document.createElement("canvas");
    canvas.width = Math.max(1, Math.round((img.naturalWidth || 600) * factor));
    canvas.height = Math.max(1, Math.round((img.naturalHeight || 400) * factor));
    const ctx = canvas.getContext("2d");
    if (!ctx) throw new Error("no canvas");
    ctx.fillStyle = "#ffffff";
    ctx.fillRect(0, 0, canvas.width, canvas.height);
    ctx.drawImage(img, 0, 0, canvas.width, canvas.height);
    const out = await new Promise<Blob | null>((r) => canvas.toBlob(r, "image/png"));
    if (!out) throw new Error("no png");
    return out;
  } finally {
    if (revoke) URL.revokeObjectURL(url);
  }
}

export { ocrImage, ocrProvider };
