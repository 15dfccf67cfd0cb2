// A long note's Markdown converted on several threads at once: its pieces are
// shared out in runs to workers, whose HTML joins in order. Where workers are
// not to be had or one fails, the page converts the note alone.
import { markdownPieces, parseMarkdown } from "./markdownTree";
import { treeToHtml } from "./markdownHtml";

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

function convertInWorker(pieces: string[]): Promise<string> {
  return new Promise((resolve, reject) => {
    const worker = new Worker(new URL("./markdownWorker.ts", import.meta.url), { type: "module" });
    worker.onmessage = (event: MessageEvent<{ html?: string; error?: string }>) => {
      worker.terminate();
      if (typeof event.data.html === "string") resolve(event.data.html);
      else reject(new Error(event.data.error ?? "conversion failed"));
    };
    worker.onerror = (event) => {
      worker.terminate();
      reject(new Error(event.message || "worker failed"));
    };
    worker.postMessage({ pieces });
  });
}

/** The HTML of a Markdown note (GitHub's extensions, raw HTML kept for the sanitiser). */
export async function markdownToHtml(markdown: string): Promise<string> {
  const pieces = markdownPieces(markdown);
  const threads = Math.min(MAX_WORKERS, Math.max(1, (globalThis.navigator?.hardwareConcurrency ?? 1) - 1));
  if (pieces.length >= PARALLEL_PIECES && threads >= 2 && typeof Worker !== "undefined") {
    try {
      return (await Promise.all(runsOf(pieces, threads).map(convertInWorker))).join("\n");
    } catch {
      // The page's own thread gives the same HTML, only later.
    }
  }
  return treeToHtml(parseMarkdown(markdown));
}
