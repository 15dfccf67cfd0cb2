import type { Root } from "mdast";
import { afterEach, describe, expect, it, vi } from "vitest";
import { noteParser } from "./markdownDialect";
import { piecesToCheckedHtml, treeToHtml } from "./markdownHtml";
import { convertMarkdown } from "./markdownThreads";
import { markdownPieces, parseBody, parseMarkdown } from "./markdownTree";

// Blocks that each make a cut before a later heading go wrong in its own way.
const BLOCKS = [
  (n: number) => `# Chapter ${n}\n\nSee [the manual][man] and [index][ix] and [far ${n}].`,
  (n: number) => `## Part ${n}\n\nText with **bold** and a lazy\ncontinuation line.`,
  () => `> Quoted\n> [man]: https://example.test/manual "The manual"`,
  () => `- item\n\n    [ix]: </index path> 'Index'`,
  (n: number) => `1. first\n   [far ${n}]: https://example.test/far/${n}`,
  () => "```js` is inline code, not a fence",
  () => "```sh\n# comment\n\n# another comment\n\n```",
  () => "~~~\n\n## not a heading\n\n~~~~",
  () => "<details>\n<summary>More</summary>\n\n## Inside details\n\nHidden text.\n\n</details>",
  () => "<div>\n```\n</div>",
  () => "| a | b |\n| --- | --- |\n| 1 | 2 |",
  () => "Some <b>raw bold\n\n## Heading after raw",
  () => "    indented code\n\n# not a heading in code? it is one",
  () => "Setext\n---",
  () => "plain paragraph <title>Doc</title> and <plaintext> words",
];

function random(seed: number) {
  return () => {
    seed = (seed + 0x6d2b79f5) | 0;
    let t = Math.imul(seed ^ (seed >>> 15), 1 | seed);
    t = (t + Math.imul(t ^ (t >>> 7), 61 | t)) ^ t;
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

function randomNote(rand: () => number): string {
  const blocks: string[] = [];
  const count = 5 + Math.floor(rand() * 30);
  for (let i = 0; i < count; i++) blocks.push(BLOCKS[Math.floor(rand() * BLOCKS.length)](i));
  return blocks.join("\n\n") + "\n";
}

const onePass = (text: string) => treeToHtml(noteParser().parse(text) as Root);

function fakeWorkers() {
  class FakeWorker {
    onmessage: ((e: { data: unknown }) => void) | null = null;
    onerror: ((e: { message: string }) => void) | null = null;
    terminate() {}
    postMessage({ pieces, last }: { pieces: string[]; last: boolean }) {
      void piecesToCheckedHtml(pieces, last).then((out) => this.onmessage?.({ data: out ?? { html: null } }));
    }
  }
  vi.stubGlobal("Worker", FakeWorker);
  vi.stubGlobal("navigator", { hardwareConcurrency: 8 });
}

describe("a note converted in pieces", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("gives the HTML of one parse for random notes cut at random sizes", { timeout: 120000 }, async () => {
    const rand = random(45);
    let cut = 0;
    for (let round = 0; round < 60; round++) {
      const note = randomNote(rand);
      const size = 1 + Math.floor(rand() * 400);
      const whole = await onePass(note);
      if (markdownPieces(note, size).length > 1) cut++;
      expect(await treeToHtml(parseBody(note, size)), `note ${round} at ${size}:\n${note}`).toBe(whole);
    }
    expect(cut).toBeGreaterThan(40);
  });

  it("gives the HTML of one parse on the worker path", { timeout: 120000 }, async () => {
    fakeWorkers();
    const rand = random(4545);
    for (let round = 0; round < 40; round++) {
      const note = randomNote(rand).replace(/\]:/g, "] :");
      const size = 1 + Math.floor(rand() * 200);
      expect((await convertMarkdown(note, size)).html, `note ${round} at ${size}:\n${note}`).toBe(await onePass(note));
    }
  });

  it.each([
    ["a definition in a quote", "> [man]: https://example.test/m\n", "[the manual][man]", '<a href="https://example.test/m">'],
    ["a definition in a list item", "- x\n\n    [man]: https://example.test/l\n", "[the manual][man]", '<a href="https://example.test/l">'],
    ["a backtick line that is not a fence", "```js` inline\n", "```\n\n# comment\n```", "<pre><code>\n# comment"],
  ])("keeps %s working across a cut", async (_name, early, late, expected) => {
    const filler = Array.from({ length: 40 }, (_, i) => `## S${i}\n\ntext ${i}\n`).join("\n");
    const note = `${early}\n${filler}\n## Last\n\n${late}\n`;
    expect(markdownPieces(note, 100).length).toBeGreaterThan(1);
    const html = await treeToHtml(parseBody(note, 100));
    expect(html).toContain(expected);
    expect(html).toBe(await onePass(note));
  });
});

describe("front matter", () => {
  it.each([
    ["---\ntitle: A\ntags: [x]\n---\n# Body\n", "<h1>Body</h1>"],
    ["---\n---\nText\n", "<p>Text</p>"],
  ])("is left out of %j", async (note, html) => {
    expect(await treeToHtml(parseMarkdown(note))).toBe(html);
    expect((await convertMarkdown(note)).html).toBe(html);
  });

  it("is only a block at the very start", async () => {
    expect((await convertMarkdown("Text\n\n---\nkey: v\n---\n")).html).toContain("<hr>");
  });
});

describe("raw HTML tags that would swallow text", () => {
  it.each(["title", "script", "style", "textarea", "xmp", "iframe", "noscript", "noembed", "noframes", "plaintext"])(
    "<%s> in prose shows as text and the rest of the note stays",
    async (tag) => {
      const html = (await convertMarkdown(`Use the <${tag}> element for this.\n\nNext paragraph.\n`)).html;
      expect(html).toContain(`&#x3C;${tag}>`);
      expect(html).toContain("<p>Next paragraph.</p>");
    },
  );
});
