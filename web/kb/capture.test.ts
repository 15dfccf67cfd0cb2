import { describe, expect, it } from "vitest";
import { parseCaptureUrl, planCapture, separatorText, type CaptureTarget } from "./capture";

describe("capture links", () => {
  it.each([
    ["zudoze://new?content=Hello%20there", { mode: "new", text: "Hello there" }],
    ["zudoze://new?content=a+b", { mode: "new", text: "a b" }],
    ["zudoze://APPEND?text=x", { mode: "append", text: "x" }],
    ["zudoze:append?content=y", { mode: "append", text: "y" }],
    ["zudoze://?content=z", { mode: "new", text: "z" }],
    ["zudoze://new", { mode: "new", text: "" }],
  ])("%s", (link, expected) => {
    expect(parseCaptureUrl(link)).toEqual(expected);
  });

  it.each(["zudoze://kb?content=x", "zudoze://delete?path=/etc", "https://new?content=x", "not a url"])("%s is not a capture link", (link) => {
    expect(parseCaptureUrl(link)).toBeNull();
  });

  it.each([
    ["blank", "\n\n"],
    ["rule", "\n\n---\n\n"],
    ["newline", "\n"],
    ["other", "\n\n"],
  ])("separator %s", (sep, text) => {
    expect(separatorText(sep)).toBe(text);
  });
});

describe("planning a capture", () => {
  const settings = { format: "md", separator: "rule", pasteWebAsMarkdown: true };
  const md = (html: string) => `MD(${html})`;
  const note: CaptureTarget = { id: "t1", name: "a.md", content: "old text  \n\n", isMarkdown: true };
  const plain: CaptureTarget = { id: "t2", name: "a.txt", content: "   ", isMarkdown: false };

  it.each([
    ["appends after the separator, trailing space trimmed", "clip", "", "append", note, { kind: "append", tabId: "t1", content: "old text\n\n---\n\nclip" }],
    ["an empty tab takes the text alone", "clip", "<b>x</b>", "append", plain, { kind: "append", tabId: "t2", content: "clip" }],
    ["HTML becomes Markdown in a Markdown target", "clip", "<b>x</b>", "append", note, { content: "old text\n\n---\n\nMD(<b>x</b>)" }],
    ["a new note", "one\ntwo", "", "new", note, { kind: "new", name: "new-4.md", content: "one\ntwo", cursorLine: 2 }],
    ["append without a tab makes a new note", "x", "", "append", null, { kind: "new", name: "new-4.md" }],
    ["plain text is never trimmed", "  x  ", "", "new", null, { content: "  x  " }],
    ["blank text captures nothing", " \n ", "  ", "new", null, { kind: "empty" }],
    ["a read-only tab takes nothing", "x", "", "append", { ...note, name: "m.eml", readOnly: true }, { kind: "readOnly", name: "m.eml" }],
  ] as const)("%s", (_name, text, html, mode, target, expected) => {
    expect(planCapture(text, html, mode, target, settings, 4, md)).toMatchObject(expected);
  });

  it("a text note ignores HTML", () => {
    expect(planCapture("t", "<b>x</b>", "new", null, { ...settings, format: "txt" }, 1, md)).toMatchObject({ name: "new-1.txt", content: "t" });
  });

  it("an empty conversion falls back to the text", () => {
    expect(planCapture("t", "<br>", "new", null, settings, 1, () => "  ")).toMatchObject({ content: "t" });
  });
});
