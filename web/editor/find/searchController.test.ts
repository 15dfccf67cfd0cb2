import { search } from "@codemirror/search";
import { EditorSelection, EditorState, type TransactionSpec } from "@codemirror/state";
import { describe, expect, it } from "vitest";
import { createSearchController, type FindQuery, type SearchTarget } from "./searchController";

class FakeView implements SearchTarget {
  state: EditorState;
  constructor(doc: string, caret = 0, readOnly = false) {
    this.state = EditorState.create({
      doc,
      selection: EditorSelection.cursor(caret),
      extensions: [search({}), EditorState.readOnly.of(readOnly)],
    });
  }
  dispatch(...specs: TransactionSpec[]) {
    this.state = this.state.update(...specs).state;
  }
  plugin() {
    return null;
  }
  get text() {
    return this.state.doc.toString();
  }
  get sel() {
    const m = this.state.selection.main;
    return [m.from, m.to];
  }
}

const q = (over: Partial<FindQuery>): FindQuery => ({
  query: "",
  replace: "",
  caseSensitive: false,
  regexp: false,
  wholeWord: false,
  ...over,
});

function setup(doc: string, caret = 0, readOnly = false) {
  const view = new FakeView(doc, caret, readOnly);
  return { view, c: createSearchController({ current: view }) };
}

describe("find", () => {
  it.each<[string, string, Partial<FindQuery>, number, [number, number], number]>([
    // doc, caret, query, total, selection, current
    ["banana", "", { query: "a" }, 3, [1, 2], 1],
    ["Apple apple APPLE", "", { query: "apple" }, 3, [0, 5], 1],
    ["Apple apple APPLE", "", { query: "apple", caseSensitive: true }, 1, [6, 11], 1],
    ["cat concat cat", "", { query: "cat", wholeWord: true }, 2, [0, 3], 1],
    ["a1 b22 c333", "", { query: "\\d+", regexp: true }, 3, [1, 2], 1],
    ["a1 b22 c333", "", { query: "(", regexp: true }, 0, [0, 0], 0],
    ["one\ttwo", "", { query: "\\t" }, 1, [3, 4], 1],
    ["banana", "", { query: "x" }, 0, [0, 0], 0],
  ])("%s: %o", (doc, _c, query, total, sel, current) => {
    const { view, c } = setup(doc);
    expect(c.setQuery(q(query))).toEqual({ total, current });
    expect(view.sel).toEqual(sel);
  });

  it("starts at the selection and wraps to the document's start", () => {
    const { view, c } = setup("ab ab ab", 7);
    expect(c.setQuery(q({ query: "ab" }))).toEqual({ total: 3, current: 1 });
    expect(view.sel).toEqual([0, 2]);
  });

  it("next and previous move between matches, wrapping", () => {
    const { c } = setup("banana");
    c.setQuery(q({ query: "a" }));
    expect(c.findNext()).toEqual({ total: 3, current: 2 });
    expect(c.findNext()).toEqual({ total: 3, current: 3 });
    expect(c.findNext()).toEqual({ total: 3, current: 1 });
    expect(c.findPrev()).toEqual({ total: 3, current: 3 });
  });

  it("counting stops at the limit", () => {
    const { c } = setup("a".repeat(100_050));
    expect(c.setQuery(q({ query: "a" })).total).toBe(100_000);
  });

  it("typing more of the word keeps the match at the selection", () => {
    const { view, c } = setup("ban band banana");
    c.setQuery(q({ query: "ban" }));
    c.findNext();
    c.setQuery(q({ query: "band" }));
    expect(view.sel).toEqual([4, 8]);
  });
});

describe("replace", () => {
  it("replace next does not match the text it just inserted", () => {
    const { view, c } = setup("banana");
    c.setQuery(q({ query: "a", replace: "aa" }));
    c.replaceNext();
    expect(view.text).toBe("baanana");
    expect(view.sel).toEqual([4, 5]);
  });

  it.each<[string, Partial<FindQuery>, string]>([
    ["banana", { query: "a", replace: "o" }, "bonono"],
    ["banana", { query: "a", replace: "" }, "bnn"],
    ["x1 y22", { query: "(\\w)(\\d+)", replace: "$2$1", regexp: true }, "1x 22y"],
    ["Cat cat", { query: "cat", replace: "dog", caseSensitive: true }, "Cat dog"],
    ["cat concat", { query: "cat", replace: "dog", wholeWord: true }, "dog concat"],
  ])("replace all in %s with %o", (doc, query, result) => {
    const { view, c } = setup(doc);
    c.setQuery(q(query));
    c.replaceAll();
    expect(view.text).toBe(result);
  });

  it("a read-only editor finds but never replaces", () => {
    const { view, c } = setup("banana", 0, true);
    expect(c.setQuery(q({ query: "a", replace: "o" }))).toEqual({ total: 3, current: 1 });
    c.replaceNext();
    c.replaceAll();
    expect(view.text).toBe("banana");
  });

  it("clear removes the query", () => {
    const { c } = setup("banana");
    c.setQuery(q({ query: "a" }));
    c.clear();
    expect(c.findNext()).toEqual({ total: 0, current: 0 });
  });

  it("without a view everything counts zero", () => {
    const c = createSearchController({ current: null });
    expect([c.setQuery(q({ query: "a" })), c.findNext(), c.replaceAll()]).toEqual([
      { total: 0, current: 0 },
      { total: 0, current: 0 },
      { total: 0, current: 0 },
    ]);
  });
});

describe("plain-word counting agrees with the library's cursor", () => {
  it.each<[string, string, boolean]>([
    ["aaaa", "aa", false],
    ["Straße STRASSE straße", "straße", false],
    ["İstanbul istanbul", "i", false],
    ["line one\nLine two\nLINE", "line", false],
    ["line one\nLine two\nLINE", "Line", true],
    ["a\tb a\\tb", "\\t", false],
    ["ǅ ǆ Ǆ", "ǆ", false],
  ])("%j searching %j (case %s)", async (doc, word, caseSensitive) => {
    const { SearchQuery } = await import("@codemirror/search");
    const { countMatches } = await import("./searchController");
    const state = EditorState.create({ doc });
    const query = new SearchQuery({ search: word, caseSensitive });
    let expected = 0;
    const cursor = query.getCursor(state);
    for (let m = cursor.next(); !m.done; m = cursor.next()) expected++;
    expect(countMatches(state, query).total).toBe(expected);
  });
});
