// Marks every match of the find dialog's query in the visible part of the
// editor. The library only marks matches while its own search panel is open,
// and that panel is never shown here.
import { getSearchQuery, type SearchQuery } from "@codemirror/search";
import { RangeSetBuilder } from "@codemirror/state";
import { Decoration, type DecorationSet, type EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";

const MAX_PER_RANGE = 5000;
const matchMark = Decoration.mark({ class: "cm-searchMatch" });

function marksFor(view: EditorView, query: SearchQuery): DecorationSet {
  if (!query.search || !query.valid) return Decoration.none;
  const builder = new RangeSetBuilder<Decoration>();
  for (const { from, to } of view.visibleRanges) {
    const cursor = query.getCursor(view.state, from, to);
    let n = 0;
    for (let m = cursor.next(); !m.done && n < MAX_PER_RANGE; m = cursor.next(), n++) {
      if (m.value.to > m.value.from) builder.add(m.value.from, m.value.to, matchMark);
    }
  }
  return builder.finish();
}

export const searchMatchHighlighter = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    query: SearchQuery;
    constructor(view: EditorView) {
      this.query = getSearchQuery(view.state);
      this.decorations = marksFor(view, this.query);
    }
    update(u: ViewUpdate) {
      const query = getSearchQuery(u.state);
      if (u.docChanged || u.viewportChanged || !query.eq(this.query)) {
        this.query = query;
        this.decorations = marksFor(u.view, query);
      }
    }
  },
  { decorations: (p) => p.decorations },
);
