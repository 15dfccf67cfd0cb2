import { afterEach, describe, expect, it, vi } from "vitest";
import { piecesToCheckedHtml, treeToHtml } from "./markdownHtml";
import { convertMarkdown, runsOf } from "./markdownThreads";
import { markdownPieces, parseMarkdown } from "./markdownTree";

const SECTION = (n: number) =>
  [
    `## Section ${n}`,
    "",
    `Text of ${n} with **bold**, <kbd>raw</kbd> and a [link](https://example.test/${n}).`,
    "",
    "1. one",
    "2. two",
    "   - nested",
    "",
    "| a | b |",
    "| --- | --- |",
    `| ${n} | x &amp; y |`,
    "",
    "```md",
    "# not a heading inside a fence",
    "```",
    "",
    "- [x] done",
    "lazy continuation line",
    "",
  ].join("\n");

// A worker that answers on the same thread, as the real one would; "fail" makes it report an error.
function fakeWorkers(mode: "ok" | "fail") {
  const started: string[][] = [];
  class FakeWorker {
    onmessage: ((e: { data: unknown }) => void) | null = null;
    onerror: ((e: { message: string }) => void) | null = null;
    terminate() {}
    postMessage({ pieces }: { pieces: string[] }) {
      started.push(pieces);
      if (mode === "fail") setTimeout(() => this.onerror?.({ message: "no" }));
      else void piecesToCheckedHtml(pieces).then((out) => this.onmessage?.({ data: out ?? { html: null } }));
    }
  }
  vi.stubGlobal("Worker", FakeWorker);
  vi.stubGlobal("navigator", { hardwareConcurrency: 8 });
  return started;
}

describe("a long note converted on several threads", () => {
  const note = Array.from({ length: 400 }, (_, i) => SECTION(i + 1)).join("\n");
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    [["a", "bb", "ccc", "dddd"], 2],
    [["a", "b", "c"], 4],
    [Array.from({ length: 40 }, (_, i) => "x".repeat(i + 1)), 3],
  ])("runs of %j for %i threads keep every piece in order", (items, n) => {
    const runs = runsOf(items, n);
    expect(runs.length).toBeLessThanOrEqual(n);
    expect(runs.flat()).toEqual(items);
    expect(runs.every((r) => r.length > 0)).toBe(true);
  });

  it.each(["ok", "fail"] as const)("gives the HTML of one conversion (workers %s)", { timeout: 60000 }, async (mode) => {
    const started = fakeWorkers(mode);
    expect(markdownPieces(note).length).toBeGreaterThan(8);
    const whole = await treeToHtml(parseMarkdown(note));
    expect((await convertMarkdown(note)).html).toBe(whole);
    expect(started.length).toBeGreaterThan(1);
  });

  it("converts a short note on the page's own thread", async () => {
    const started = fakeWorkers("ok");
    expect((await convertMarkdown(SECTION(1))).html).toBe(await treeToHtml(parseMarkdown(SECTION(1))));
    expect(started).toEqual([]);
  });
});
