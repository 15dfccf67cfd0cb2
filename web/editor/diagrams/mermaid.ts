// Mermaid diagrams rendered to SVG text. The library is loaded only when the
// first diagram needs it, runs in its strict mode (no scripts, no HTML labels
// that could reach the page), and results are kept by source in a bounded
// cache, so scrolling back to a diagram or retyping nearby never renders it again.
type MermaidApi = typeof import("mermaid").default;

export type MermaidResult = { svg: string } | { error: string };

const CACHE_LIMIT = 200;
const cache = new Map<string, { svg: string }>();
let counter = 0;
let library: Promise<MermaidApi> | null = null;

function loadMermaid(): Promise<MermaidApi> {
  library ??= import("mermaid").then(({ default: mermaid }) => {
    mermaid.initialize({ startOnLoad: false, securityLevel: "strict", theme: "default", fontFamily: "inherit" });
    return mermaid;
  });
  return library;
}

/** The cached rendering of a source, or undefined (never renders). */
export function cachedMermaid(source: string): { svg: string } | undefined {
  const hit = cache.get(source);
  if (hit) {
    // Most recently used last, so the oldest goes first when the cache is full.
    cache.delete(source);
    cache.set(source, hit);
  }
  return hit;
}

function remember(source: string, result: { svg: string }): void {
  cache.set(source, result);
  while (cache.size > CACHE_LIMIT) cache.delete(cache.keys().next().value as string);
}

// Mermaid renders through shared page state, so renders take turns.
let queue: Promise<unknown> = Promise.resolve();

export function renderMermaid(source: string): Promise<MermaidResult> {
  const hit = cachedMermaid(source);
  if (hit) return Promise.resolve(hit);
  const run = queue.then(() => renderNow(source));
  queue = run.catch(() => undefined);
  return run;
}

async function renderNow(source: string): Promise<MermaidResult> {
  const hit = cachedMermaid(source);
  if (hit) return hit;
  const id = `zudoze-mermaid-${++counter}`;
  try {
    const mermaid = await loadMermaid();
    const { svg } = await mermaid.render(id, source);
    const result = { svg };
    remember(source, result);
    return result;
  } catch (e) {
    // A failed render leaves its scratch elements behind in the page.
    for (const stale of [id, `d${id}`]) document.getElementById(stale)?.remove();
    return { error: e instanceof Error ? e.message : String(e) };
  }
}
