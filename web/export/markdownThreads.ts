// A long note's Markdown converted on several threads at once: its pieces are
// shared out in runs to workers, whose HTML joins in order. Where workers are
// not to be had or one fails, the page converts the note alone.
import { markdownPieces, parseBody, stripFrontMatter } from "./markdownTree";
import { holdsRawHtmlNode, treeToHtml } from "./markdownHtml";

// Below this many pieces the workers' start costs more than they save.
const PARALLEL_PIECES = 8;
const MAX_WORKERS = 4;

/** Splits `items` into at most `n` runs of about the same total length, in order. */
export function runsOf(items: string[], n: number): string[][] {
  const total = items.reduce((sum, s) => sum + s.length, 0);
  const runs: string[][] = [];
  let run: string[] = [];
  let size = 0;
  for (const item of items) {
    run.push(item);
    size += item.length;
    if (size >= (total * (runs.length + 1)) / n && runs.length < n - 1) {
      runs.push(run);
      run = [];
    }
  }
  if (run.length) runs.push(run);
  return runs;
}

/** A note's HTML, and whether the note held raw HTML (a worker that does not say is taken to have found some). */
export type ConvertedNote = { html: string; raw: boolean };

function convertInWorker(pieces: string[], last: boolean): Promise<ConvertedNote> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL("./markdownWorker.ts", import.meta.url), { type: "module" });
    worker.onmessage = (event: MessageEvent<{ html?: string | null; raw?: boolean; error?: string }>) => {
      worker.terminate();
      if (typeof event.data.html === "string") resolve({ html: event.data.html, raw: event.data.raw !== false });
      else reject(new Error(event.data.error ?? "run not convertible apart"));
    };
    worker.onerror = (event) => {
      worker.terminate();
      reject(new Error(event.message || "worker failed"));
    };
    worker.postMessage({ pieces, last });
  });
}

// Link definitions apply to the whole note: a note that may hold one is
// converted on one thread, where every piece sees every definition.
const MAY_DEFINE = /\]:/;

/**
 * The HTML of a Markdown note (GitHub's extensions, raw HTML kept for the sanitiser, front matter left out),
 * and whether the note held raw HTML.
 */
export async function convertMarkdown(note: string, size?: number): Promise<ConvertedNote> {
  const markdown = stripFrontMatter(note);
  const pieces = markdownPieces(markdown, size);
  const threads = Math.min(MAX_WORKERS, Math.max(1, (globalThis.navigator?.hardwareConcurrency ?? 1) - 1));
  if (pieces.length >= PARALLEL_PIECES && threads >= 2 && typeof Worker !== "undefined" && !MAY_DEFINE.test(markdown)) {
    try {
      const runs = runsOf(pieces, threads);
      const done = await Promise.all(runs.map((run, i) => convertInWorker(run, i === runs.length - 1)));
      globalThis.performance?.mark?.(`markdown: ${runs.length} workers`);
      return { html: done.map((d) => d.html).join("\n"), raw: done.some((d) => d.raw) };
    } catch {
      // The page's own thread gives the same HTML, only later.
    }
  }
  const tree = parseBody(markdown, size);
  const raw = holdsRawHtmlNode(tree);
  return { html: await treeToHtml(tree), raw };
}
