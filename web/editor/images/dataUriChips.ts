// Long data URIs folded into a chip that names the type and size, so a pasted
// picture does not bury the note's text. The chip is atomic: the caret and
// deletions treat it as one unit.
import { RangeSetBuilder } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { formatBytes } from "../../common/bytes";
import { dataUriBytes } from "./embeddedImages";

const MIN_LINE = 200;
const MIN_URI = 200;
const DATA_URI = /data:(?:[a-z]+\/[a-z0-9.+-]+)?(?:;[a-z0-9=-]+)*;base64,[a-z0-9+/=]{100,}/gi;
const TOOLTIP = "Embedded in the note. To keep it as a file instead: in Live mode, click the image → Move to ./assets";

export type DataUriChip = { from: number; to: number; label: string };

/** The chips of one line, with offsets within the line. */
export function dataUriChipsOf(line: string): DataUriChip[] {
  if (line.length < MIN_LINE) return [];
  const out: DataUriChip[] = [];
  for (const m of line.matchAll(DATA_URI)) {
    if (m[0].length < MIN_URI) continue;
    const mime = /^data:([^;,]*)/i.exec(m[0])?.[1] ?? "";
    const type = /^image\//i.test(mime) ? mime.slice(6).replace(/\+xml$/i, "").toUpperCase() : "data";
    out.push({ from: m.index, to: m.index + m[0].length, label: `${type} · ${formatBytes(dataUriBytes(m[0]))}` });
  }
  return out;
}

class ChipWidget extends WidgetType {
  constructor(
    readonly label: string,
    readonly length: number,
  ) {
    super();
  }
  eq(o: ChipWidget): boolean {
    return o.label === this.label && o.length === this.length;
  }
  toDOM(): HTMLElement {
    const s = document.createElement("span");
    s.className = "cm-data-uri";
    s.textContent = this.label;
    s.title = TOOLTIP;
    return s;
  }
}

function build(view: EditorView): DecorationSet {
  const builder = new RangeSetBuilder<Decoration>();
  let lastLine = -1;
  for (const { from, to } of view.visibleRanges) {
    for (let pos = from; pos <= to; ) {
      const line = view.state.doc.lineAt(pos);
      if (line.number > lastLine) {
        lastLine = line.number;
        for (const c of dataUriChipsOf(line.text))
          builder.add(line.from + c.from, line.from + c.to, Decoration.replace({ widget: new ChipWidget(c.label, c.to - c.from) }));
      }
      pos = line.to + 1;
    }
  }
  return builder.finish();
}

export const dataUriChips = ViewPlugin.fromClass(
  class {
    decorations: DecorationSet;
    constructor(view: EditorView) {
      this.decorations = build(view);
    }
    update(u: ViewUpdate) {
      if (u.docChanged || u.viewportChanged) this.decorations = build(u.view);
    }
  },
  {
    decorations: (v) => v.decorations,
    provide: (p) => EditorView.atomicRanges.of((view) => view.plugin(p)?.decorations ?? Decoration.none),
  },
);
