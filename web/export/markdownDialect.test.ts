// @vitest-environment jsdom
// One note, two readers: the editor's syntax tree and the exported document
// must say the same thing about every construct of the notes' dialect.
import JSZip from "jszip";
import { describe, expect, it } from "vitest";
import { NOTE_SPANS } from "../common/markdownDialect";
import { markdownSupport } from "../editor";
import { buildDocx } from "./docx";
import { treeToHtml } from "./markdownHtml";
import { parseMarkdown } from "./markdownTree";

const editorParser = markdownSupport([]).language.parser;

// The element each editor node is written as.
const ELEMENT: Record<string, string> = {
  HorizontalRule: "hr",
  SetextHeading1: "h1",
  SetextHeading2: "h2",
  ATXHeading1: "h1",
  ATXHeading2: "h2",
  Blockquote: "blockquote",
  CodeBlock: "pre",
  FencedCode: "pre",
  Emphasis: "em",
  StrongEmphasis: "strong",
  Table: "table",
  TableRow: "tr",
  TableHeader: "tr",
  ...Object.fromEntries(NOTE_SPANS.map((s) => [s.node, s.element])),
};
const ELEMENTS = [...new Set(Object.values(ELEMENT))];

function editorCounts(note: string): Record<string, number> {
  const counts = Object.fromEntries(ELEMENTS.map((e) => [e, 0]));
  editorParser.parse(note).iterate({
    enter(n) {
      const el = ELEMENT[n.name];
      if (el) counts[el]++;
    },
  });
  return counts;
}

const exportHtml = async (note: string) => treeToHtml(parseMarkdown(note));

function exportCounts(html: string): Record<string, number> {
  const doc = new DOMParser().parseFromString(html, "text/html");
  return Object.fromEntries(ELEMENTS.map((e) => [e, doc.querySelectorAll(e).length]));
}

// Each note with the elements both readers must find in it (any element not named: none).
const CASES: [string, string, Record<string, number>][] = [
  ["a line of dashes under text is a rule", "Paragraph\n---\n", { hr: 1 }],
  ["a line of equals signs under text stays text", "Paragraph\n===\n", {}],
  ["single tildes are subscript", "H~2~O\n", { sub: 1 }],
  ["double tildes strike through", "~~gone~~ but H~2~O stays\n", { del: 1, sub: 1 }],
  ["a subscript holds no blank", "a~b c~d\n", {}],
  ["carets are superscript", "E = mc^2^\n", { sup: 1 }],
  ["equals pairs highlight", "==important==\n", { mark: 1 }],
  ["a highlight holds emphasis", "==very *much* so==\n", { mark: 1, em: 1 }],
  ["a lone pair of equals signs is text", "a == b\n", {}],
  ["a run of three equals signs is text", "===x===\n", {}],
  ["a highlight inside strong text", "**==both==**\n", { mark: 1, strong: 1 }],
  ["an escaped tilde stays inside a subscript", "~a\\~b~\n", { sub: 1 }],
  ["a backslash takes a blank into a subscript", "~a\\ b~\n", { sub: 1 }],
  ["superscripts, subscripts and highlights side by side", "^1^~2~==3== ^a b^\n", { sup: 1, sub: 1, mark: 1 }],
  ["a table", "| a | b |\n|---|---|\n| c | d |\n", { table: 1, tr: 2 }],
  ["a line indented as code under a table is a row", "| a | b |\n|---|---|\n| c | d |\n    | e | f |\n", { table: 1, tr: 3 }],
  ["text under a table is a row", "| a | b |\n|---|---|\nplain\n\nafter\n", { table: 1, tr: 2 }],
  ["a blank line ends a table", "| a | b |\n|---|---|\n\n    code\n", { table: 1, tr: 1, pre: 1 }],
  ["a table in a quote", "> | a | b |\n> |---|---|\n> | c | d |\n", { blockquote: 1, table: 1, tr: 2 }],
  ["a heading under a table", "| a |\n|---|\n# H\n", { table: 1, tr: 1, h1: 1 }],
];

describe("the editor and the exports read a note alike", () => {
  it.each(CASES)("%s", async (_name, note, expected) => {
    const want = { ...Object.fromEntries(ELEMENTS.map((e) => [e, 0])), ...expected };
    expect(editorCounts(note)).toEqual(want);
    expect(exportCounts(await exportHtml(note))).toEqual(want);
  });
});

/** Each table row's cells as the editor's parser cuts them (escaped bars read as bars). */
function editorRows(note: string): string[][] {
  const rows: string[][] = [];
  editorParser.parse(note).iterate({
    enter(n) {
      if (n.name === "TableHeader" || n.name === "TableRow") rows.push([]);
      if (n.name === "TableCell") rows[rows.length - 1].push(note.slice(n.from, n.to).trim().replace(/\\\|/g, "|"));
    },
  });
  return rows;
}

async function exportRows(note: string): Promise<string[][]> {
  const doc = new DOMParser().parseFromString(await exportHtml(note), "text/html");
  return [...doc.querySelectorAll("tr")].map((tr) => [...tr.querySelectorAll("th, td")].map((c) => c.textContent ?? ""));
}

describe("table cells are cut alike", () => {
  it.each([
    ["an escaped bar inside a cell", "| a | b |\n|---|---|\n| c \\| d | e |\n", ["c | d", "e"]],
    ["an escaped bar in code", "| a | b |\n|---|---|\n| `x \\| y` | e |\n", ["`x | y`", "e"]],
    ["an escaped backslash before a bar", "| a | b |\n|---|---|\n| c \\\\| d |\n", ["c \\\\", "d"]],
    ["a row indented as code", "| a | b |\n|---|---|\n    | f | g |\n", ["f", "g"]],
  ])("%s", async (_name, note, row) => {
    const editor = editorRows(note);
    expect(editor[1]).toEqual(row);
    const exported = (await exportRows(note))[1];
    // The export shows each cell's Markdown rendered: code marks and escapes go.
    expect(exported).toEqual(row.map((c) => c.replace(/`/g, "").replace(/\\\\/g, "\\")));
  });
});

async function wordText(note: string): Promise<{ text: string; xml: string }> {
  const { base64 } = await buildDocx(note, null);
  const zip = await JSZip.loadAsync(base64, { base64: true });
  const xml = await zip.file("word/document.xml")!.async("string");
  const text = [...xml.matchAll(/<w:t(?: [^>]*)?>([^<]*)<\/w:t>/g)].map((m) => m[1]).join("");
  return { text, xml };
}

describe("the Word file prints the dialect's text", () => {
  it.each([
    ["a highlight without its marks", "==important==\n", "important"],
    ["a subscript without tildes or strike", "H~2~O\n", "H2O"],
    ["a superscript without carets", "x^2^\n", "x2"],
  ])("%s", async (_name, note, text) => {
    const doc = await wordText(note);
    expect(doc.text).toBe(text);
    expect(doc.xml).not.toContain("<w:strike/>");
  });

  it("keeps a paragraph above a line of dashes a paragraph", async () => {
    const doc = await wordText("Paragraph\n---\n");
    expect(doc.text).toBe("Paragraph");
    expect(doc.xml).not.toMatch(/w:pStyle w:val="Heading/);
  });

  it("keeps an escaped bar inside its cell", async () => {
    const doc = await wordText("| a | b |\n|---|---|\n| c \\| d | e |\n");
    expect(doc.xml.match(/<w:tc>/g)).toHaveLength(4);
    expect(doc.text).toBe("abc | de");
  });
});
