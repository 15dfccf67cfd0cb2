import { describe, expect, it } from "vitest";
import {
  assetCandidates,
  isBlankKbEntry,
  kbEntryFileName,
  kbSlug,
  newKbEntryText,
  parseKbCaptureUrl,
  parseKbEntry,
  pathIsWithin,
  serializeKbEntry,
  titleFromBody,
  type KbEntryMeta,
} from "./entryFormat";

const meta = (over: Partial<KbEntryMeta> = {}): KbEntryMeta => ({
  title: "Fix the printer",
  tags: ["home", "todo"],
  type: "personal",
  created: "2026-03-02T09:05:00+07:00",
  updated: "2026-03-02T09:05:00+07:00",
  source: "",
  status: "inbox",
  ...over,
});
const now = new Date(2026, 2, 2, 9, 5, 0);

describe("slugs and file names", () => {
  it.each([
    ["Fix the printer", "fix-the-printer"],
    ["Été 2026 ✓", "t-2026"],
    ["ภาษาไทย", "note"],
    ["", "note"],
    ["  --Hello,  World!--  ", "hello-world"],
    [`${"abcd ".repeat(16)}`, "abcd-abcd-abcd-abcd-abcd-abcd-abcd-abcd-abcd-abcd"],
  ])("%j gives %j", (title, slug) => {
    const s = kbSlug(title);
    expect(s).toBe(slug);
    expect(s.length).toBeLessThanOrEqual(50);
    expect(s.endsWith("-")).toBe(false);
  });

  it("names a file by local creation time and slug", () => {
    expect(kbEntryFileName("Fix the printer", now)).toBe("2026-03-02-0905-fix-the-printer.md");
  });

  it.each([
    ["## Heading\nbody", "Heading"],
    ["\n\n  \n#   \nsecond", "second"],
    ["", "Untitled"],
    [`${"x".repeat(59)} yyyy`, "x".repeat(59)],
  ])("title of %j is %j", (body, title) => {
    expect(titleFromBody(body)).toBe(title);
  });
});

describe("writing an entry", () => {
  it("writes the block, then the body without its leading line feeds", () => {
    expect(serializeKbEntry(meta({ source: "https://example.test/a" }), "\n\nBody\n")).toBe(
      [
        "---",
        "title: Fix the printer",
        "tags: [home, todo]",
        "type: personal",
        'created: "2026-03-02T09:05:00+07:00"',
        'updated: "2026-03-02T09:05:00+07:00"',
        'source: "https://example.test/a"',
        "status: inbox",
        "---",
        "Body\n",
      ].join("\n"),
    );
  });

  it.each([
    ["Plain words only", "Plain words only"],
    ["Ratio: 2", '"Ratio: 2"'],
    ["Issue #4", '"Issue #4"'],
    ["-dash first", '"-dash first"'],
    ["'quoted", "\"'quoted\""],
    [" padded ", '" padded "'],
    ["", '""'],
    ['say "hi"', '"say \\"hi\\""'],
  ])("title %j is written %s", (title, written) => {
    expect(serializeKbEntry(meta({ title }), "").split("\n")[1]).toBe(`title: ${written}`);
  });

  it("drops a blank source line and empty tags", () => {
    const text = serializeKbEntry(meta({ source: "   ", tags: [" a ", "", "b"] }), "");
    expect(text).not.toContain("source:");
    expect(text).toContain("tags: [a, b]");
  });
});

describe("reading an entry", () => {
  it("reads back what it wrote", () => {
    const m = meta({ title: "Ratio: 2 #x", source: "https://example.test/?a=1", tags: ["one", "two"] });
    expect(parseKbEntry(serializeKbEntry(m, "Body\n"), "fallback", now)).toEqual({ meta: m, body: "Body\n" });
  });

  it("reads a BOM and CRLF line ends like plain ones", () => {
    const lf = serializeKbEntry(meta(), "Body\nmore");
    const crlf = `\uFEFF${lf.replace(/\n/g, "\r\n")}`;
    const a = parseKbEntry(lf, "f", now);
    const b = parseKbEntry(crlf, "f", now);
    expect(b.meta).toEqual(a.meta);
    expect(b.body).toBe("Body\r\nmore");
  });

  it.each([
    ["no front matter", "Just text", { status: "curated", title: "fallback" }, "Just text"],
    ["two rules with nothing between", "---\n---\n", { status: "curated" }, "---\n---\n"],
    ["mixed-case inbox", "---\nstatus: Inbox\n---\n", { status: "inbox" }, ""],
    ["unknown status", "---\nstatus: done\n---\nx", { status: "curated" }, "x"],
    ["quoted tags", "---\ntags: [bare, \"double\", 'single']\n---\n", { tags: ["bare", "double", "single"] }, ""],
    ["empty type reads as personal", "---\ntype: \n---\n", { type: "personal" }, ""],
    ["empty title takes the fallback", '---\ntitle: ""\n---\n', { title: "fallback" }, ""],
    ["broken JSON string keeps its inside", '---\ntitle: "a\\q"\n---\n', { title: "a\\q" }, ""],
    ["a later key wins", "---\ntype: work\ntype: idea\nno colon here\n---\n", { type: "idea" }, ""],
    ["closing line with trailing blanks at the end", "---\ntitle: T\n--- \t", { title: "T" }, ""],
  ])("%s", (_name, text, expected, body) => {
    const r = parseKbEntry(text, "fallback", now);
    expect(r.meta).toMatchObject(expected);
    expect(r.body).toBe(body);
  });

  it("gives a missing creation time the time of reading", () => {
    const r = parseKbEntry("---\ntitle: T\n---\n", "f", now);
    expect(r.meta.created).toMatch(/^2026-03-02T09:05:00[+-]\d\d:\d\d$/);
  });

  it("makes an empty inbox entry", () => {
    const r = parseKbEntry(newKbEntryText("work", now), "f", now);
    expect(r.meta).toMatchObject({ title: "f", type: "work", status: "inbox", tags: [], source: "" });
    expect(r.body).toBe("");
  });
});

describe("Knowledge Base links", () => {
  it.each([
    ["zudoze://kb?text=Hello%20there&type=Snippet&tags=a,,b", { content: "Hello there", type: "snippet", tags: ["a", "b"] }],
    ["zudoze://kb?content=x&type=unknown&title=T&source=s", { content: "x", title: "T", source: "s" }],
    ["zudoze:kb?content=x", { content: "x" }],
    ["zudoze://KB", { content: "" }],
  ])("%s", (link, fields) => {
    expect(parseKbCaptureUrl(link)).toEqual(fields);
  });

  it("cannot end the front matter or forge a key through its tags", () => {
    const link =
      "zudoze://kb?content=Body&title=Mine&tags=a]%0Astatus: done%0Atitle: Forged title%0Atype: work%0A---%0Aforged body,b%0D%0A[c";
    const fields = parseKbCaptureUrl(link)!;
    expect(fields.tags).toEqual(["a status: done title: Forged title type: work --- forged body", "b c"]);
    const text = serializeKbEntry(meta({ title: "Mine", status: "inbox", tags: [...fields.tags!, "x]\n---\ntitle: y"] }), fields.content);
    expect(text.split("\n")[2]).toBe('tags: ["a status: done title: Forged title type: work --- forged body", b c, "x --- title: y"]');
    const back = parseKbEntry(text, "f", now);
    expect(back.meta).toMatchObject({ title: "Mine", status: "inbox", type: "personal" });
    expect(back.meta.tags).toEqual([...fields.tags!, "x --- title: y"]);
    expect(back.body).toBe("Body");
  });

  it.each(["zudoze://new?content=x", "https://kb/?content=x", "not a link", ""])("%j is no Knowledge Base link", (link) => {
    expect(parseKbCaptureUrl(link)).toBeNull();
  });
});

describe("paths and pictures", () => {
  it.each([
    ["/kb/a.md", "/kb", true],
    ["/kb", "/kb/", true],
    ["/kbx/a.md", "/kb", false],
    ["", "/kb", false],
    ["/kb/a.md", "", false],
  ])("%s within %s: %s", (path, folder, within) => {
    expect(pathIsWithin(path, folder)).toBe(within);
  });

  it("lists each asset once in order", () => {
    expect(assetCandidates("![a](assets/x.png) ![b](<assets/y z.png>) ![c](assets/x.png)")).toEqual(["assets/x.png", "assets/y"]);
  });
});

describe("blank entries", () => {
  it.each([
    ["", true],
    ["---\ntitle: \"\"\ntags: []\n---\n\n  \n", true],
    ["---\ntitle: A\n---\n", false],
    ["Hello", false],
  ])("%j is blank: %s", (text, blank) => {
    expect(isBlankKbEntry(text)).toBe(blank);
  });
});

describe("front matter keys the app does not use", () => {
  it.each([
    // name, front matter lines of the file, the app's change, the lines written after the app's own
    ["two plain keys", ["title: A", "section: guides", "description: How to start", "tags: [x]"], ["section: guides", "description: How to start"]],
    ["a key with a block list", ["aliases:", "  - one", "  - two", "title: A"], ["aliases:", "  - one", "  - two"]],
    ["a nested map and a comment", ["# kept", "sidebar:", "  order: 2", "  label: Intro", "type: work"], ["# kept", "sidebar:", "  order: 2", "  label: Intro"]],
    ["upper-case known keys are the app's", ["Title: A", "weight: 3"], ["weight: 3"]],
  ])("%s are kept in their order after an edit", (_n, lines, kept) => {
    const file = `---\n${lines.join("\n")}\n---\nBody\n`;
    const { meta: m, body } = parseKbEntry(file, "f", now);
    const written = serializeKbEntry({ ...m, title: "Changed", tags: ["y"] }, body);
    const block = written.split("\n---\n")[0].split("\n").slice(1);
    expect(block.slice(block.length - kept.length)).toEqual(kept);
    expect(block.filter((l) => /^(title|tags|type|created|updated|status):/.test(l)).length).toBe(6);
    // Read back, the kept lines are the same again, and the app's fields are the written ones.
    const again = parseKbEntry(written, "f", now);
    expect(again.meta.extra).toEqual(kept);
    expect(again.meta.title).toBe("Changed");
    expect(again.body).toBe("Body\n");
  });
});
