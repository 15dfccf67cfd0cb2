// The live preview's decorations: styled headings, emphasis, code, links,
// quotes and rules, Markdown marks hidden wherever the selection is not, and
// bullets, numbers and task boxes in place of list marks. Only what CodeMirror
// draws (its viewport, which already carries a margin beyond the visible part)
// is decorated, so a keystroke costs the same in a small note and a huge one.
import { syntaxTree } from "@codemirror/language";
import type { EditorState, Range as StateRange } from "@codemirror/state";
import { Decoration, type DecorationSet, EditorView, ViewPlugin, type ViewUpdate } from "@codemirror/view";
import type { SyntaxNode } from "@lezer/common";
import { isFenceLine, orderedListLabel, type OpenList } from "../lists/listLabels";
import { BulletWidget, CodeHeaderWidget, EntityWidget, ListNumberWidget, TaskBoxWidget } from "./previewWidgets";
import { decodeEntity } from "./entities";
import { tableRangesIn } from "../table/tableField";
import { isLinkMarkup } from "./linkParts";

const hide = Decoration.replace({});
// The hidden destination at a link's end ("](url)"): one piece the caret steps over whole, so
// End or a click past the link never leaves it between the brackets.
export const LINK_TAIL = Decoration.replace({});
const lineClass = (cls: string) => Decoration.line({ class: cls });
const HEADING_CLASS = [1, 2, 3, 4, 5, 6].map((n) => lineClass(`cm-md-h${n}`));
const CODE_LINE = lineClass("cm-md-codeline");
const CODE_FENCE = lineClass("cm-md-codefence");
const CODE_TOP = lineClass("cm-md-codetop");
const CODE_BOTTOM = lineClass("cm-md-codebottom");
const CODE_FENCE_HIDDEN = Decoration.mark({ class: "cm-md-codefence-hidden" });
// A code line's text in an element of its own. The editor estimates the lines it has not drawn
// from the first short line of bare text on screen; a code line, in smaller type, would be
// taken for that as it scrolls in and the whole note would change height at once.
const CODE_TEXT = Decoration.mark({ class: "cm-md-codetext" });
const QUOTE_LINE = lineClass("cm-md-blockquote");
const HR_LINE = lineClass("cm-md-hr-line");
const HR_TEXT = Decoration.mark({ class: "cm-md-hr-text" });

const SPAN_CLASS: Record<string, Decoration> = {
  Emphasis: Decoration.mark({ class: "cm-md-italic" }),
  StrongEmphasis: Decoration.mark({ class: "cm-md-bold" }),
  Strikethrough: Decoration.mark({ class: "cm-md-strike" }),
  Highlight: Decoration.mark({ class: "cm-md-highlight" }),
  InlineCode: Decoration.mark({ class: "cm-md-code" }),
  Link: Decoration.mark({ class: "cm-md-link" }),
};
const SPAN_MARKS = new Set(["EmphasisMark", "CodeMark", "StrikethroughMark", "HighlightMark", "LinkMark", "URL"]);
const TASK_CHECKED = /^\[\s*[xX]\s*\]$/;
const TYPED_BULLET = /^\s*[-*+]\s+$/;

interface OpenHeading {
  from: number;
  to: number;
  hidden: boolean;
}

/** Builds the decorations of the lines from..to. */
export function buildPreview(state: EditorState, from: number, to: number): DecorationSet {
  const doc = state.doc;
  const readOnly = state.readOnly;
  // Reading mode is the finished page: no caret there brings the marks back.
  const ranges = readOnly ? [] : state.selection.ranges;
  const out: StateRange<Decoration>[] = [];
  const tables = tableRangesIn(state, from, to);
  const headings: OpenHeading[] = [];
  const lists: OpenList[] = [];
  const listMarkLines = new Set<number>();
  const codeLines = new Set<number>();
  const quoteLines = new Set<number>();
  let lastSpan: { from: number; to: number } | null = null;

  // The selection touches lines p..l when a range's lines overlap them; an inline
  // range when a range overlaps it with its ends counted inside.
  const touchesLines = (a: number, b: number) => {
    const start = doc.lineAt(a).from;
    const end = doc.lineAt(b).to;
    return ranges.some((r) => r.from <= end && r.to >= start);
  };
  const touches = (a: number, b: number) => ranges.some((r) => r.from <= b && r.to >= a);
  const inTable = (a: number) => tables.find((t) => a >= t.from && a <= t.to);
  const addLine = (n: number, deco: Decoration) => out.push(deco.range(doc.line(n).from));
  /** Lines p..l clipped to the decorated stretch: a huge block outside it costs nothing. */
  const eachLine = (p: number, l: number, f: (n: number) => void) => {
    const first = Math.max(p, doc.lineAt(from).number);
    const last = Math.min(l, doc.lineAt(to).number);
    for (let n = first; n <= last; n++) f(n);
  };

  const startList = (node: SyntaxNode): OpenList => {
    const type = node.name as OpenList["type"];
    let counter = 0;
    if (type === "OrderedList") {
      const mark = node.firstChild?.getChild("ListMark");
      const n = mark ? parseInt(doc.sliceString(mark.from, mark.to), 10) : NaN;
      counter = Number.isFinite(n) ? n - 1 : 0;
    }
    // Items above the decorated stretch are counted here, since the walk does not enter them.
    for (let item = node.firstChild; item && item.from < from; item = item.nextSibling) if (item.name === "ListItem") counter++;
    return { type, counter };
  };

  const decorateCode = (node: SyntaxNode) => {
    const p = doc.lineAt(node.from).number;
    const l = doc.lineAt(node.to).number;
    const fenced = node.name === "FencedCode";
    const closed = fenced && l > p && isFenceLine(doc.line(l).text);
    eachLine(p, l, (n) => {
      if (codeLines.has(n)) return;
      codeLines.add(n);
      addLine(n, CODE_LINE);
      const line = doc.line(n);
      if (line.length) out.push(CODE_TEXT.range(line.from, line.to));
      if (fenced && (n === p || (closed && n === l))) addLine(n, CODE_FENCE);
      if (n === p) addLine(n, CODE_TOP);
      if (n === l) addLine(n, CODE_BOTTOM);
    });
    if (!closed || touchesLines(node.from, node.to)) return;
    const top = doc.line(p);
    const bottom = doc.line(l);
    if (top.from >= from && top.from <= to) {
      if (top.length) out.push(CODE_FENCE_HIDDEN.range(top.from, top.to));
      const label = top.text.replace(/^\s*(`{3,}|~{3,})/, "").trim();
      const code = l > p + 1 ? doc.sliceString(doc.line(p + 1).from, doc.line(l - 1).to) : "";
      out.push(Decoration.widget({ widget: new CodeHeaderWidget(label, code), side: 1 }).range(top.to));
    }
    if (bottom.length && bottom.from >= from && bottom.from <= to) out.push(CODE_FENCE_HIDDEN.range(bottom.from, bottom.to));
  };

  const decorateSpan = (node: SyntaxNode) => {
    if (lastSpan && node.from >= lastSpan.from && node.from < lastSpan.to) return;
    lastSpan = { from: node.from, to: node.to };
    const marks: { from: number; to: number }[] = [];
    const cursor = node.cursor();
    if (cursor.firstChild()) {
      const walk = () => {
        do {
          if (SPAN_MARKS.has(cursor.name) || cursor.name === "LinkLabel") {
            if (isLinkMarkup(state, cursor.node)) marks.push({ from: cursor.from, to: cursor.to });
          } else if (cursor.firstChild()) {
            walk();
            cursor.parent();
          }
        } while (cursor.nextSibling());
      };
      walk();
    }
    marks.sort((a, b) => a.from - b.from);
    const cls = SPAN_CLASS[node.name];
    let pos = node.from;
    for (const m of marks) {
      if (m.from > pos) out.push(cls.range(pos, m.from));
      pos = Math.max(pos, m.to);
    }
    if (node.to > pos) out.push(cls.range(pos, node.to));
    if (touches(node.from, node.to)) return;
    // Adjacent marks hide as one piece, so no caret position sits between them.
    const pieces: { from: number; to: number }[] = [];
    for (const m of marks) {
      if (m.to <= m.from) continue;
      const last = pieces[pieces.length - 1];
      if (last && m.from <= last.to) last.to = Math.max(last.to, m.to);
      else pieces.push({ ...m });
    }
    for (const p of pieces) out.push((/^\][([]/.test(doc.sliceString(p.from, p.from + 2)) ? LINK_TAIL : hide).range(p.from, p.to));
  };

  syntaxTree(state).iterate({
    from,
    to,
    enter(ref) {
      const node = ref.node;
      const table = inTable(node.from);
      if (table) {
        if (node.to <= table.to) return false;
        if (node.name !== "BulletList" && node.name !== "OrderedList") return;
      }
      const name = node.name;
      switch (name) {
        case "Image":
          return false;
        case "BulletList":
        case "OrderedList":
          lists.push(startList(node));
          return;
        case "ListItem":
          if (lists.length && node.from >= from) lists[lists.length - 1].counter++;
          return;
        case "ListMark": {
          if (!lists.length) return;
          const line = doc.lineAt(node.from);
          listMarkLines.add(line.number);
          const after = doc.sliceString(node.to, line.to).trimStart();
          if (/^\[[ xX]\]/.test(after)) {
            out.push(hide.range(node.from, Math.min(node.to + 1, line.to)));
          } else if (lists[lists.length - 1].type === "BulletList") {
            out.push(Decoration.replace({ widget: new BulletWidget(node.from) }).range(node.from, node.to));
          } else {
            const label = orderedListLabel(lists, readOnly);
            out.push(Decoration.replace({ widget: new ListNumberWidget(label, node.from) }).range(node.from, node.to));
          }
          return;
        }
        case "TaskMarker": {
          const checked = TASK_CHECKED.test(doc.sliceString(node.from, node.to));
          out.push(Decoration.replace({ widget: new TaskBoxWidget(checked, node.from, node.to) }).range(node.from, node.to));
          return;
        }
        case "FencedCode":
        case "CodeBlock":
          decorateCode(node);
          return false;
        case "HorizontalRule":
          if (!touchesLines(node.from, node.to)) {
            out.push(HR_LINE.range(doc.lineAt(node.from).from), HR_TEXT.range(node.from, node.to));
          }
          return;
        case "Blockquote":
          eachLine(doc.lineAt(node.from).number, doc.lineAt(node.to).number, (n) => {
            if (quoteLines.has(n)) return;
            quoteLines.add(n);
            addLine(n, QUOTE_LINE);
          });
          return;
        case "QuoteMark": {
          const line = doc.lineAt(node.from);
          if (!touchesLines(node.from, node.to)) out.push(hide.range(node.from, Math.min(node.to + 1, line.to)));
          return;
        }
        case "HeaderMark": {
          const h = headings[headings.length - 1];
          if (h?.hidden) out.push(hide.range(node.from, Math.min(node.to + 1, h.to)));
          return;
        }
        case "Entity": {
          const text = touchesLines(node.from, node.to) ? null : decodeEntity(doc.sliceString(node.from, node.to));
          if (text !== null) out.push(Decoration.replace({ widget: new EntityWidget(text) }).range(node.from, node.to));
          return;
        }
        case "Escape":
          if (!touchesLines(node.from, node.to)) out.push(hide.range(node.from, node.from + 1));
          return;
      }
      const heading = /^ATXHeading([1-6])$/.exec(name);
      if (heading) {
        const line = doc.lineAt(node.from);
        if (line.from >= from) out.push(HEADING_CLASS[Number(heading[1]) - 1].range(line.from));
        headings.push({ from: node.from, to: node.to, hidden: !touches(node.from, node.to) });
        return;
      }
      if (SPAN_CLASS[name]) decorateSpan(node);
    },
    leave(ref) {
      if (/^ATXHeading/.test(ref.name)) headings.pop();
      else if (ref.name === "BulletList" || ref.name === "OrderedList") lists.pop();
    },
  });

  // A byte order mark is no text to show: the grammar reads the first line from after it.
  if (from === 0 && doc.length > 0 && doc.sliceString(0, 1) === "\uFEFF") out.push(hide.range(0, 1));

  // A bullet typed on a line the parser does not yet take for a list item shows under the caret at once.
  for (const r of ranges) {
    const line = doc.lineAt(r.head);
    if (line.from < from || line.from > to) continue;
    if (listMarkLines.has(line.number) || codeLines.has(line.number) || !TYPED_BULLET.test(line.text)) continue;
    listMarkLines.add(line.number);
    const at = line.from + line.text.search(/[-*+]/);
    out.push(Decoration.replace({ widget: new BulletWidget(at) }).range(at, at + 1));
  }
  return Decoration.set(out, true);
}

/** The decorated stretch: CodeMirror's viewport, from the start of its first line to the end of its last. */
function stretch(view: EditorView): { from: number; to: number } {
  const { from, to } = view.viewport;
  return { from: view.state.doc.lineAt(from).from, to: view.state.doc.lineAt(to).to };
}

export const previewDecorations = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      const { from, to } = stretch(view);
      this.decorations = buildPreview(view.state, from, to);
    }
    update(u: ViewUpdate) {
      if (
        u.docChanged ||
        u.viewportChanged ||
        u.selectionSet ||
        syntaxTree(u.state) !== syntaxTree(u.startState) ||
        u.state.readOnly !== u.startState.readOnly
      ) {
        const { from, to } = stretch(u.view);
        this.decorations = buildPreview(u.state, from, to);
      }
    }
  },
  {
    decorations: (p) => p.decorations,
    provide: (p) =>
      EditorView.atomicRanges.of((view) => {
        const set = view.plugin(p)?.decorations;
        return set ? set.update({ filter: (_f, _t, d) => d === LINK_TAIL }) : Decoration.none;
      }),
  },
);
