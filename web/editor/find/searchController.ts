// The find controller behind the find dialog: it installs the query in the
// editor's search state (the match highlighter reads it from there), moves the
// selection between matches, replaces, and counts matches up to a limit.
import {
  findNext,
  findPrevious,
  getSearchQuery,
  replaceAll as replaceAllCommand,
  replaceNext as replaceNextCommand,
  SearchQuery,
  setSearchQuery,
} from "@codemirror/search";
import { EditorSelection, type EditorState, type Text, type TransactionSpec } from "@codemirror/state";
import { EditorView } from "@codemirror/view";

export const FIND_MATCH_LIMIT = 100_000;

export interface SearchCounts {
  total: number;
  current: number;
}

export interface FindQuery {
  query: string;
  replace: string;
  caseSensitive: boolean;
  regexp: boolean;
  wholeWord: boolean;
}

export interface SearchController {
  setQuery(q: FindQuery): SearchCounts;
  findNext(): SearchCounts;
  findPrev(): SearchCounts;
  replaceNext(): SearchCounts;
  replaceAll(): SearchCounts;
  clear(): void;
}

/** What the controller needs of an editor view; the real view has it, and so does a test's stand-in. */
export interface SearchTarget {
  readonly state: EditorState;
  dispatch(...specs: TransactionSpec[]): void;
}

interface Match {
  from: number;
  to: number;
}

// A plain word in a large note: the library's cursor folds case one character
// at a time, far too slow to count 100,000 matches in 10 MB on every keystroke.
// The document's text (and its lower-case form) is kept per document version
// and searched with indexOf, wherever that gives exactly the library's matches.
const docTexts = new WeakMap<Text, { raw: string; folded: string | null }>();

function docText(doc: Text) {
  let t = docTexts.get(doc);
  if (!t) {
    const raw = doc.toString();
    const lower = raw.toLowerCase();
    t = { raw, folded: lower.length === raw.length ? lower : null };
    docTexts.set(doc, t);
  }
  return t;
}

function plainMatches(state: EditorState, query: SearchQuery, from: number): Iterator<Match> | null {
  if (query.regexp || query.wholeWord || query.search.includes("\\")) return null;
  let needle = query.search;
  let hay: string | null;
  if (query.caseSensitive) hay = docText(state.doc).raw;
  else {
    const lower = needle.toLowerCase();
    if (lower.length !== needle.length) return null;
    needle = lower;
    hay = docText(state.doc).folded;
  }
  if (hay === null || !needle) return null;
  const text = hay;
  let at = from;
  return {
    next() {
      const i = text.indexOf(needle, at);
      if (i < 0) return { done: true, value: undefined };
      at = i + needle.length;
      return { done: false, value: { from: i, to: i + needle.length } };
    },
  };
}

function matchesFrom(state: EditorState, query: SearchQuery, from = 0): Iterator<Match> {
  return plainMatches(state, query, from) ?? query.getCursor(state, from);
}

const ZERO: SearchCounts = Object.freeze({ total: 0, current: 0 }) as SearchCounts;

export function countMatches(state: EditorState, query: SearchQuery, limit = FIND_MATCH_LIMIT): SearchCounts {
  if (!query.search || !query.valid) return { total: 0, current: 0 };
  const { from, to } = state.selection.main;
  let total = 0;
  let current = 0;
  const cursor = matchesFrom(state, query);
  for (let m = cursor.next(); !m.done && total < limit; m = cursor.next()) {
    total++;
    if (m.value.from === from && m.value.to === to) current = total;
  }
  return { total, current };
}

/** The first match at or after `pos`, else the first of the document, selected with its start centred. */
function selectFrom(view: SearchTarget, query: SearchQuery, pos: number): void {
  const state = view.state;
  let m = matchesFrom(state, query, pos).next();
  if (m.done) m = matchesFrom(state, query).next();
  if (m.done) return;
  view.dispatch({
    selection: EditorSelection.single(m.value.from, m.value.to),
    effects: EditorView.scrollIntoView(m.value.from, { y: "center" }),
    userEvent: "select.search",
  });
}

export function createSearchController(ref: { readonly current: SearchTarget | null }): SearchController {
  const counts = (): SearchCounts => {
    const view = ref.current;
    return view ? countMatches(view.state, getSearchQuery(view.state)) : { ...ZERO };
  };
  // The library's commands open their own panel when the query is not usable; this dialog replaces that panel.
  const usable = (view: SearchTarget) => {
    const q = getSearchQuery(view.state);
    return q.search !== "" && q.valid;
  };
  const run = (command: (view: EditorView) => boolean) => (): SearchCounts => {
    const view = ref.current;
    if (view && usable(view)) command(view as EditorView);
    return counts();
  };
  return {
    setQuery(q) {
      const view = ref.current;
      if (!view) return { ...ZERO };
      const query = new SearchQuery({
        search: q.query,
        replace: q.replace,
        caseSensitive: q.caseSensitive,
        regexp: q.regexp,
        wholeWord: q.wholeWord,
      });
      view.dispatch({ effects: setSearchQuery.of(query) });
      if (query.search && query.valid) selectFrom(view, query, view.state.selection.main.from);
      return counts();
    },
    findNext: run(findNext),
    findPrev: run(findPrevious),
    replaceNext() {
      const view = ref.current;
      if (!view || view.state.readOnly || !usable(view)) return counts();
      const before = view.state;
      const selEnd = before.selection.main.to;
      replaceNextCommand(view as EditorView);
      const after = view.state;
      if (after.doc !== before.doc) {
        // Go on after the replaced text, so a replacement that holds the search text is not matched again.
        const end = selEnd + (after.doc.length - before.doc.length);
        if (after.selection.main.from < end) selectFrom(view, getSearchQuery(after), end);
      }
      return counts();
    },
    replaceAll() {
      const view = ref.current;
      if (view && !view.state.readOnly && usable(view)) replaceAllCommand(view as EditorView);
      return counts();
    },
    clear() {
      ref.current?.dispatch({ effects: setSearchQuery.of(new SearchQuery({ search: "" })) });
    },
  };
}
