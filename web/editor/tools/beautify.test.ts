import { describe, expect, it } from "vitest";
import { beautifyKindFor, beautifyText } from "./beautify";

describe("beautifyKindFor", () => {
  it.each([
    ["data.json", null, "json"],
    ["a/b/config.JSONC", null, "json"],
    ["data.xml", "JSON", "json"],
    ["icon.svg", null, "xml"],
    ["notes.txt", "xml", "xml"],
    ["notes.txt", "Python", null],
    [".json", null, null],
    ["C:\\x\\proj.csproj", null, "xml"],
    [null, null, null],
  ])("%s with language %s is %s", (path, lang, kind) => {
    expect(beautifyKindFor(path, lang)).toBe(kind);
  });
});

describe("beautifyText json", () => {
  it.each([
    ['{"a":1,"b":[1,2,{"c":null}]}', '{\n  "a": 1,\n  "b": [\n    1,\n    2,\n    {\n      "c": null\n    }\n  ]\n}\n'],
    ['{"price": 1.50}', '{\n  "price": 1.50\n}\n'],
    ['[12345678901234567890, 1e400, -0.0]', "[\n  12345678901234567890,\n  1e400,\n  -0.0\n]\n"],
    ['{"k":1,"k":2}', '{\n  "k": 1,\n  "k": 2\n}\n'],
    ['{"s":"a\\"b, {c}: [d]","e":{},"f":[ ]}', '{\n  "s": "a\\"b, {c}: [d]",\n  "e": {},\n  "f": []\n}\n'],
    ['  "\\u0041"  ', '"\\u0041"\n'],
  ])("%s keeps every value as written", async (input, output) => {
    expect(await beautifyText(input, "json")).toBe(output);
  });

  it("lays out like the usual two-space stringify when nothing is at risk", async () => {
    const value = { a: [1, { b: "x", c: [] }], d: {}, e: true };
    expect(await beautifyText(JSON.stringify(value), "json")).toBe(JSON.stringify(value, null, 2) + "\n");
  });

  it.each(['{"a": 1, // note\n}', "{'a': 1}", '{"a": 1', ""])("refuses %j with the parser's message", async (bad) => {
    await expect(beautifyText(bad, "json")).rejects.toThrow(SyntaxError);
  });
});

describe("beautifyText xml", () => {
  it("indents by two spaces and keeps text-only elements on one line", async () => {
    expect(await beautifyText("<a><b>text</b><c><d/></c></a>", "xml")).toBe(
      "<a>\n  <b>text</b>\n  <c>\n    <d/>\n  </c>\n</a>",
    );
  });
  it.each(["<a><b></a>", "<a>", "<a></b>"])("refuses broken XML %j", async (bad) => {
    await expect(beautifyText(bad, "xml")).rejects.toThrow();
  });
  it("keeps declarations, comments, attributes and CDATA", async () => {
    const xml = '<?xml version="1.0"?><r a="1"  b=\'x y\'><!-- c --><s><![CDATA[<raw>]]></s></r>';
    const out = await beautifyText(xml, "xml");
    expect(out).toBe('<?xml version="1.0"?>\n<r a="1" b="x y">\n  <!-- c -->\n  <s><![CDATA[<raw>]]></s>\n</r>');
  });
});
