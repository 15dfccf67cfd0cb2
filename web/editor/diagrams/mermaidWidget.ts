// Mermaid blocks shown as their diagram while the caret is elsewhere. The
// picture comes from the render cache at once when the source was drawn
// before; otherwise it is rendered off the keystroke path and filled in.
import { syntaxTree } from "@codemirror/language";
import { EditorState, RangeSetBuilder, StateField, type Text, type Transaction } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";
import { Decoration, EditorView, WidgetType, type DecorationSet } from "@codemirror/view";
import { diagramTitle, openDiagramViewer } from "../../viewers";
import { cachedMermaid, renderMermaid, type MermaidResult } from "./mermaid";
import { readLines, updateLinePositions, type LineReader } from "../lineCandidates";
import { lineHeightSource, undrawnLinesHeight } from "../preview/widgetHeights";

const FENCE = /^\s{0,3}(`{3,}|~{3,})\s*([^\s`]*)/;
const DEFAULT_HEIGHT = 320;
// Heights seen per source, so the editor's estimate is right before the widget is drawn.
const heights = new Map<string, number>();

export type MermaidBlock = { from: number; to: number; code: string };

/** Lines that open a mermaid fence, judged on their text alone so typing can keep the list cheaply. */
const readFenceLine: LineReader = (text, lineFrom, out) => {
  if (!/mermaid/i.test(text)) return;
  const open = FENCE.exec(text);
  if (open && open[2].toLowerCase() === "mermaid") out.push(lineFrom);
};

export const mermaidFenceStarts = (doc: Text, from?: number, to?: number) => readLines(doc, readFenceLine, from, to);

/** The fence lines after a change. */
export const updateFenceStarts = (starts: readonly number[], tr: Transaction) => updateLinePositions(starts, tr, readFenceLine);

/** The mermaid blocks the syntax tree confirms at the given fence lines. */
export function findMermaidBlocks(state: EditorState, starts: readonly number[] = mermaidFenceStarts(state.doc)): MermaidBlock[] {
  const out: MermaidBlock[] = [];
  const tree = syntaxTree(state);
  let last = -1;
  for (const start of starts) {
    if (start <= last) continue;
    const line = state.doc.lineAt(start);
    const at = line.from + (FENCE.exec(line.text)?.[0].search(/[`~]/) ?? 0);
    let node: SyntaxNode | null = tree.resolveInner(at, 1);
    while (node && node.name !== "FencedCode") node = node.parent;
    if (!node || state.doc.lineAt(node.from).from !== line.from) continue;
    const first = line;
    const lastLine = state.doc.lineAt(Math.max(node.from, node.to - 1));
    if (first.number === lastLine.number || !FENCE.test(lastLine.text)) continue;
    const code = first.number + 1 <= lastLine.number - 1 ? state.doc.sliceString(state.doc.line(first.number + 1).from, state.doc.line(lastLine.number - 1).to) : "";
    out.push({ from: first.from, to: lastLine.to, code });
    last = lastLine.to;
  }
  return out;
}

class MermaidWidget extends WidgetType {
  constructor(
    readonly code: string,
    readonly reading: boolean,
  ) {
    super();
  }

  // Position is left out on purpose: typing above a diagram moves it, and the
  // drawn picture should stay rather than be drawn again.
  eq(other: MermaidWidget): boolean {
    return other.code === this.code && other.reading === this.reading;
  }

  // Until drawn, the height the block's lines take as text, like a table's (see there).
  get estimatedHeight(): number {
    return heights.get(this.code) ?? undrawnLinesHeight(this.code.split("\n").length + 2) ?? DEFAULT_HEIGHT;
  }

  toDOM(view: EditorView): HTMLElement {
    const wrap = document.createElement("div");
    wrap.className = "cm-md-mermaid";
    wrap.title = "Click to edit diagram source";
    const box = document.createElement("div");
    box.className = "cm-md-mermaid-box";
    wrap.append(box);
    const blockStart = () => {
      try {
        return view.posAtDOM(wrap);
      } catch {
        return -1;
      }
    };
    const edit = () => {
      const at = blockStart();
      if (at < 0) return;
      const line = view.state.doc.lineAt(at);
      const caret = Math.min(line.number < view.state.doc.lines ? view.state.doc.line(line.number + 1).from : line.to, view.state.doc.length);
      view.focus();
      view.dispatch({ selection: { anchor: caret } });
      view.requestMeasure();
    };
    const zoom = () => {
      const svg = box.querySelector("svg");
      if (!svg) return;
      const at = blockStart();
      const line = at < 0 ? 1 : view.state.doc.lineAt(at).number;
      openDiagramViewer(svg, diagramTitle((n) => view.state.doc.line(n).text, line, this.code), this.code);
    };
    if (this.reading) {
      wrap.title = "Click to zoom";
      wrap.classList.add("cm-md-mermaid-zoomable");
      wrap.addEventListener("mousedown", (e) => {
        e.preventDefault();
        e.stopPropagation();
      });
      wrap.addEventListener("click", (e) => {
        e.stopPropagation();
        zoom();
      });
    } else {
      const tools = document.createElement("div");
      tools.className = "cm-md-mermaid-tools";
      for (const [label, title, act] of [
        ["⤢ Zoom", "Open the diagram in a viewer to zoom and pan", zoom],
        ["</> Edit", "Edit the diagram source", edit],
      ] as const) {
        const b = document.createElement("button");
        b.type = "button";
        b.className = "cm-md-mermaid-tool";
        b.textContent = label;
        b.title = title;
        b.addEventListener("mousedown", (e) => {
          e.preventDefault();
          e.stopPropagation();
        });
        b.addEventListener("click", (e) => {
          e.stopPropagation();
          act();
        });
        tools.append(b);
      }
      wrap.append(tools);
      wrap.addEventListener("mousedown", (e) => {
        if (tools.contains(e.target as Node)) return;
        e.preventDefault();
        e.stopPropagation();
        edit();
      });
    }
    const showResult = (r: MermaidResult) => {
      box.classList.remove("cm-md-mermaid-loading");
      if ("svg" in r) {
        box.classList.remove("cm-md-mermaid-error");
        box.innerHTML = r.svg;
      } else {
        box.classList.add("cm-md-mermaid-error");
        // The library's message goes in as text: it may quote the source.
        box.textContent = `⚠ Mermaid: ${r.error}`;
      }
    };
    const cached = cachedMermaid(this.code);
    if (cached) showResult(cached);
    else {
      box.classList.add("cm-md-mermaid-loading");
      box.textContent = "Rendering diagram…";
      void renderMermaid(this.code).then((r) => {
        showResult(r);
        if (wrap.isConnected) view.requestMeasure();
      });
    }
    if (typeof ResizeObserver !== "undefined") {
      const observer = new ResizeObserver(() => {
        const h = wrap.offsetHeight;
        if (h > 0 && h !== heights.get(this.code)) {
          heights.set(this.code, h);
          view.requestMeasure();
        }
      });
      observer.observe(wrap);
      observers.set(wrap, observer);
    }
    return wrap;
  }

  destroy(dom: HTMLElement): void {
    observers.get(dom)?.disconnect();
    observers.delete(dom);
  }

  ignoreEvent(): boolean {
    return true;
  }
}

const observers = new WeakMap<HTMLElement, ResizeObserver>();

type MermaidState = { starts: readonly number[]; blocks: readonly MermaidBlock[]; deco: DecorationSet };

function decorate(state: EditorState, blocks: readonly MermaidBlock[]): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  const reading = state.readOnly;
  for (const block of blocks) {
    if (block.code.trim() === "") continue;
    const first = state.doc.lineAt(block.from).number;
    const last = state.doc.lineAt(block.to).number;
    const touched = state.selection.ranges.some((r) => {
      const a = state.doc.lineAt(r.from).number;
      const b = state.doc.lineAt(r.to).number;
      return a <= last && b >= first;
    });
    if (touched) continue;
    builder.add(block.from, block.to, Decoration.replace({ widget: new MermaidWidget(block.code, reading), block: true }));
  }
  return builder.finish();
}

function fresh(state: EditorState, starts: readonly number[] = mermaidFenceStarts(state.doc)): MermaidState {
  const blocks = starts.length === 0 ? [] : findMermaidBlocks(state, starts);
  return { starts, blocks, deco: blocks.length === 0 ? Decoration.none : decorate(state, blocks) };
}

// Typing never walks the whole note: the fence lines follow the edits, and only they are read again.
function update(value: MermaidState, tr: Transaction): MermaidState {
  if (tr.docChanged || syntaxTree(tr.state) !== syntaxTree(tr.startState)) return fresh(tr.state, updateFenceStarts(value.starts, tr));
  // A caret move or a read-only switch only decides which blocks show.
  if (tr.selection !== undefined || tr.state.readOnly !== tr.startState.readOnly) return { ...value, deco: decorate(tr.state, value.blocks) };
  return value;
}

/** Mermaid blocks replaced by their diagrams (live and reading modes). */
export const mermaidField = StateField.define<MermaidState>({
  create: (state) => fresh(state),
  update,
  provide: (f) => [EditorView.decorations.from(f, (v) => v.deco), lineHeightSource],
});
