// The script appended to an HTML file shown in the preview. It runs inside
// the sandboxed frame, next to the page's own scripts, and talks to the
// application page only by window messages: zoom, the headings the page
// really renders (scripts may add them after load) for the outline, and the
// links the user clicks, which the application page asks about before
// anything opens them.
function frameMain(): void {
  const post = (msg: unknown) => parent.postMessage(msg, "*");
  const linkOf = (e: Event): Element | null => {
    for (const n of e.composedPath()) {
      if (!(n instanceof Element)) continue;
      const name = n.localName;
      if (name === "a" || name === "area" || n.namespaceURI === "http://www.w3.org/1998/Math/MathML") {
        if (n.hasAttribute("href") || n.hasAttribute("xlink:href")) return n;
      }
    }
    return null;
  };
  const onLink = (e: MouseEvent) => {
    const link = linkOf(e);
    if (!link) return;
    let url: URL;
    try {
      url = new URL(link.getAttribute("href") ?? link.getAttribute("xlink:href") ?? "", document.baseURI);
    } catch {
      return;
    }
    // The page's own anchors and script links stay the page's business.
    if (url.protocol === "javascript:") return;
    if (url.hash && url.href.slice(0, -url.hash.length) === location.href.replace(/#.*$/, "")) return;
    e.preventDefault();
    if (e.type === "click" && e.button === 0) post({ type: "zudoze-link", href: url.href, text: link.textContent ?? "" });
  };
  window.addEventListener("click", onLink, true);
  window.addEventListener("auxclick", onLink, true);
  window.addEventListener("message", (e) => {
    const d = e.data as { type?: unknown; zoom?: unknown; on?: unknown; index?: unknown } | null;
    if (d && d.type === "zudoze-zoom" && typeof d.zoom === "number") {
      (document.documentElement.style as CSSStyleDeclaration & { zoom: string }).zoom = String(d.zoom);
    }
  });
  window.addEventListener(
    "wheel",
    (e) => {
      if (!e.ctrlKey) return;
      e.preventDefault();
      post({ type: "zudoze-zoom-gesture", dir: e.deltaY < 0 ? 1 : -1 });
    },
    { passive: false },
  );
  window.addEventListener("keydown", (e) => {
    if (!e.ctrlKey && !e.metaKey) return;
    const dir = e.key === "=" || e.key === "+" ? 1 : e.key === "-" ? -1 : e.key === "0" ? 0 : null;
    if (dir === null) return;
    e.preventDefault();
    post({ type: "zudoze-zoom-gesture", dir });
  });
  post({ type: "zudoze-zoom-ready" });

  let kept: Element[] = [];
  let on = false;
  let observer: MutationObserver | null = null;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let lastActive = -2;
  let frame = 0;

  const reportActive = () => {
    if (!on) return;
    let active = -1;
    for (let i = 0; i < kept.length; i++) {
      if (kept[i].getBoundingClientRect().top <= 40) active = i;
      else break;
    }
    if (active !== lastActive) {
      lastActive = active;
      post({ type: "zudoze-outline-active", index: active });
    }
  };
  const collect = () => {
    const headings: { level: number; text: string }[] = [];
    kept = [];
    for (const el of Array.from(document.querySelectorAll("h1,h2,h3,h4,h5,h6"))) {
      const text = (el.textContent || "").replace(/\s+/g, " ").trim();
      if (!text) continue;
      kept.push(el);
      headings.push({ level: Number(el.tagName[1]), text });
    }
    lastActive = -2;
    post({ type: "zudoze-outline", headings });
    reportActive();
  };
  window.addEventListener(
    "scroll",
    () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(reportActive);
    },
    { passive: true },
  );
  for (const type of ["wheel", "touchstart", "keydown", "mousedown"]) {
    window.addEventListener(type, () => on && post({ type: "zudoze-outline-user" }), { passive: true });
  }
  const setOn = (value: boolean) => {
    on = value;
    observer?.disconnect();
    observer = null;
    if (!value) return;
    collect();
    observer = new MutationObserver(() => {
      clearTimeout(timer);
      timer = setTimeout(collect, 200);
    });
    observer.observe(document.documentElement, { childList: true, subtree: true, characterData: true });
  };
  window.addEventListener("message", (e) => {
    if (e.source !== parent || !e.data) return;
    const d = e.data as { type?: unknown; on?: unknown; index?: unknown };
    if (d.type === "zudoze-outline-on") setOn(Boolean(d.on));
    if (d.type === "zudoze-outline-jump" && typeof d.index === "number") {
      const el = kept[d.index] as HTMLElement | undefined;
      if (!el) return;
      el.scrollIntoView({ block: "start" });
      if (typeof el.animate === "function") {
        el.animate([{ background: "rgba(250, 204, 21, 0.34)" }, { background: "transparent" }], {
          duration: 900,
          easing: "ease-out",
        });
      }
    }
  });
}

/** The script element appended after the page's own text. */
export const FRAME_SCRIPT = `<script>(${frameMain.toString()})();</script>`;
