// @vitest-environment jsdom
// A note without raw HTML skips the sanitiser's second parse and walk: the
// body must be what the sanitiser would have made of it, and a note that does
// hold raw HTML must still be sanitised.
import { describe, expect, it } from "vitest";
import { convertMarkdown } from "./markdownThreads";
import { buildPrintDocument, convertedBody, sanitisedBody } from "./printDocument";

const NOTES = [
  ["headings, emphasis and code", "# T\n\nSome **bold**, *it*, `a < b && c` and ~~gone~~.\n\n```js\nif (a < b) alert('<script>');\n```\n"],
  ["the editor's spans", "H~2~O, x^2^ and ==important==.\n"],
  ["links and pictures", "[site](https://example.com/a?b=1&c=2 \"T\"), <https://example.com>, <me@example.com>, ![p](pic.png) and ![d](data:image/png;base64,AAAA)\n"],
  ["tables and task lists", "| a | b |\n| :-- | --: |\n| `x` | y \\| z |\n\n- [x] done\n- [ ] open\n\n3. three\n4. four\n"],
  ["footnotes", "Text[^1].\n\n[^1]: The note.\n"],
  ["escaped tags and entities", "\\<script> &lt;b&gt; &amp; &copy;\n"],
];

describe("a note without raw HTML", () => {
  it.each(NOTES)("%s: the body the sanitiser would make", async (_name, note) => {
    const { html, raw } = await convertMarkdown(note);
    expect(raw).toBe(false);
    expect(convertedBody(html).innerHTML).toBe((await sanitisedBody(html)).innerHTML);
  });

  it.each([
    ["[a](javascript:alert(1))", "a", "href"],
    ["[a](&#x6A;avascript:alert(1))", "a", "href"],
    ["[a](JAVASCRIPT:alert(1))", "a", "href"],
    ["[a](vbscript:x)", "a", "href"],
    ["[a](data:text/html,x)", "a", "href"],
    ["![p](javascript:alert(1))", "img", "src"],
    ["![p](file:///etc/passwd)", "img", "src"],
  ])("%s loses its address, as the sanitiser takes it", async (note, tag, attr) => {
    const { html, raw } = await convertMarkdown(note);
    expect(raw).toBe(false);
    expect(convertedBody(html).querySelector(tag)?.hasAttribute(attr)).toBe(false);
    expect((await sanitisedBody(html)).querySelector(tag)?.hasAttribute(attr)).toBe(false);
  });
});

describe("a note with raw HTML", () => {
  it.each([
    ["a block", "<div onclick=\"x()\">a</div>\n\n<img src=x onerror=\"alert(1)\">\n"],
    ["inline", "Text <span onmouseover=\"x()\">s</span> <iframe src=\"https://example.com\"></iframe> and <object data=x></object>.\n"],
    ["inside a list", "- <a href=\"javascript:alert(1)\">a</a>\n"],
  ])("%s is said to hold it and is sanitised", async (_name, note) => {
    expect((await convertMarkdown(note)).raw).toBe(true);
    const { html } = await buildPrintDocument(note, null, "T", "markdown", "inline");
    expect(html).not.toMatch(/onclick|onerror|onmouseover|<iframe|<object|javascript:/i);
  });
});
