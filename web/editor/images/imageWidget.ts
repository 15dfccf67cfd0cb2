// Markdown images shown as pictures (live and reading modes). In live mode a
// press opens a small bar to zoom, edit the alt text, extract text, move
// embedded pictures into "assets" or remove the image; in reading mode a
// click opens the viewer on all the note's pictures.
import { ensureSyntaxTree, syntaxTree } from "@codemirror/language";
import { RangeSetBuilder, StateField, type EditorState, type Extension, type Text, type Transaction } from "@codemirror/state";
import type { SyntaxNode } from "@lezer/common";
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { imageTitle, ocrImage, ocrProvider, openMediaViewer, type ViewerItem } from "../../viewers";
import { withAltText } from "./imageLink";
import { extractEmbeddedImages } from "./embeddedImages";
import { destinationText } from "./linkTarget";
import { readLines, updateLinePositions, type LineReader } from "../lineCandidates";
import { isDirectImageSource, localImageUrl, resolveImagePath } from "./imagePaths";

type ImageSpan = { from: number; to: number; alt: string; source: string };

/** An inline image read from the parser's own nodes, so any destination it accepts (parentheses, "<...>") is drawn. */
export function imageAt(state: EditorState, node: SyntaxNode): ImageSpan | null {
  const url = node.getChild("URL");
  const close = node.getChildren("LinkMark").find((m) => state.sliceDoc(m.from, m.to) === "]");
  if (!url || !close) return null;
  const source = destinationText(state.sliceDoc(url.from, url.to));
  return { from: node.from, to: node.to, alt: state.sliceDoc(node.from + 2, close.from), source: source.trim() };
}

let ocrAvailable = false;
void ocrProvider().then((p) => (ocrAvailable = p !== null));

const imageUrl = (source: string, path: string | null) =>
  isDirectImageSource(source) ? Promise.resolve(source) : localImageUrl(source, path);

/** Opens the viewer on every picture of the note, at the one starting at `start`. */
export function openImageViewerAt(view: EditorView, path: string | null, start: number): void {
  const tree = ensureSyntaxTree(view.state, view.state.doc.length, 1000) ?? syntaxTree(view.state);
  const images: ImageSpan[] = [];
  tree.iterate({
    enter(node) {
      if (node.name !== "Image") return;
      const img = imageAt(view.state, node.node);
      if (img) images.push(img);
      return false;
    },
  });
  const index = images.findIndex((i) => i.from === start);
  if (index < 0) return;
  const items: ViewerItem[] = images.map((i) => ({
    kind: "image",
    title: imageTitle(i.alt, i.source),
    load: () => imageUrl(i.source, path),
    ocrPath: async () => ((await ocrProvider()) && path ? resolveImagePath(i.source, path) : null),
  }));
  openMediaViewer(items, index);
}

let openBar: { element: HTMLElement; close(): void } | null = null;

function showImageBar(view: EditorView, span: HTMLElement, img: ImageSpan, path: string | null): void {
  if (openBar?.element.parentElement === span) {
    openBar.close();
    return;
  }
  openBar?.close();
  const bar = document.createElement("div");
  bar.className = "cm-md-image-bar";
  bar.addEventListener("mousedown", (e) => e.stopPropagation());
  bar.addEventListener("keydown", (e) => e.stopPropagation());
  const close = () => {
    span.classList.remove("cm-md-image-active");
    bar.remove();
    document.removeEventListener("mousedown", outside, true);
    document.removeEventListener("keydown", escape, true);
    if (openBar?.element === bar) openBar = null;
  };
  const outside = (e: MouseEvent) => {
    if (!span.contains(e.target as Node)) close();
  };
  const escape = (e: KeyboardEvent) => {
    if (e.key === "Escape") close();
  };
  const say = (text: string, closeAfter?: number) => {
    bar.replaceChildren(text);
    if (closeAfter !== undefined) setTimeout(close, closeAfter);
  };
  const replace = (insert: string) => {
    view.dispatch({ changes: { from: img.from, to: img.to, insert } });
    close();
    view.focus();
  };
  const name = document.createElement("span");
  name.className = "cm-md-image-bar-name";
  if (/^(data|blob):/i.test(img.source)) name.textContent = "(embedded image)";
  else {
    name.textContent = img.source.replace(/^.*[/\\]/, "");
    name.title = img.source;
  }
  const actions: [string, () => void, string?][] = [
    [
      "Zoom",
      () => {
        close();
        openImageViewerAt(view, path, img.from);
      },
    ],
    [
      "Edit alt",
      () => {
        const input = document.createElement("input");
        input.placeholder = "Alt text";
        input.value = img.alt;
        const save = document.createElement("button");
        save.className = "cm-md-image-link";
        save.textContent = "Save";
        const commit = () => replace(withAltText(view.state.sliceDoc(img.from, img.to), input.value));
        save.addEventListener("mousedown", (e) => {
          e.preventDefault();
          commit();
        });
        input.addEventListener("keydown", (e) => {
          if (e.key === "Enter") {
            e.preventDefault();
            commit();
          }
        });
        bar.replaceChildren(input, save);
        input.focus();
      },
    ],
  ];
  const local = path ? resolveImagePath(img.source, path) : null;
  if (ocrAvailable && local) {
    actions.push([
      "Extract text",
      () => {
        say("Extracting text…");
        ocrImage(local).then(
          (text) => {
            const t = text.trim();
            if (t === "") return say("No text found in the image", 1500);
            const at = view.state.doc.lineAt(Math.min(img.to, view.state.doc.length)).to;
            view.dispatch({ changes: { from: at, insert: `\n\n${t}` }, scrollIntoView: true });
            close();
            view.focus();
          },
          (e) => say(e instanceof Error ? e.message : String(e), 2500),
        );
      },
    ]);
  }
  if (/^data:image\//i.test(img.source) && path && !/^[a-z][a-z0-9+.-]*:\/\//i.test(path)) {
    actions.push([
      "Move to ./assets",
      () => {
        say("Moving images to ./assets…");
        const before = view.state.doc.toString();
        extractEmbeddedImages(before, path).then(
          (r) => {
            if (view.state.doc.toString() !== before) say("The note changed in the meantime. Try again", 1500);
            else if (r.replacements.length > 0) {
              view.dispatch({ changes: r.replacements });
              say(`Moved ${r.done} image(s) to ./assets${r.failed > 0 ? `, ${r.failed} failed` : ""}`, 1500);
            } else say("Could not move the image", 1500);
          },
          (e) => say(e instanceof Error ? e.message : String(e), 1500),
        );
      },
    ]);
  }
  actions.push(["Remove", () => replace(""), "cm-md-image-link-danger"]);
  bar.append(name);
  actions.forEach(([label, act, extra], i) => {
    const b = document.createElement("button");
    b.type = "button";
    b.className = extra ? `cm-md-image-link ${extra}` : "cm-md-image-link";
    b.textContent = label;
    b.addEventListener("mousedown", (e) => {
      e.preventDefault();
      act();
    });
    bar.append(b);
    if (i < actions.length - 1) {
      const sep = document.createElement("span");
      sep.className = "cm-md-image-sep";
      sep.textContent = "|";
      bar.append(sep);
    }
  });
  span.classList.add("cm-md-image-active");
  span.append(bar);
  document.addEventListener("mousedown", outside, true);
  document.addEventListener("keydown", escape, true);
  openBar = { element: bar, close };
}

class ImageWidget extends WidgetType {
  constructor(
    readonly img: ImageSpan,
    readonly path: string | null,
    readonly reading: boolean,
  ) {
    super();
  }

  eq(o: ImageWidget): boolean {
    return (
      o.img.alt === this.img.alt &&
      o.img.source === this.img.source &&
      o.img.from === this.img.from &&
      o.img.to === this.img.to &&
      o.path === this.path &&
      o.reading === this.reading
    );
  }

  toDOM(view: EditorView): HTMLElement {
    const { alt, source } = this.img;
    const span = document.createElement("span");
    span.className = "cm-md-image";
    const pic = document.createElement("img");
    pic.alt = alt || source;
    pic.draggable = false;
    // A picture that does not load (a web address that is gone or offline) shows its alt text.
    pic.addEventListener("error", () => {
      span.classList.add("cm-md-image-failed");
      span.replaceChildren(alt || source);
    });
    span.append(pic);
    // The picture's height is known only once it has loaded; the line numbers
    // and the caret are placed from the editor's measurements, so it measures again.
    // (A change inside the editor's DOM is what makes it measure line heights.)
    pic.addEventListener("load", () => {
      span.setAttribute("data-loaded", "");
      view.requestMeasure();
    });
    const missing = () => {
      span.className = "cm-md-image-missing";
      span.removeAttribute("title");
      span.textContent = `![${alt}](${source})`;
    };
    // A picture of the note's own folder that is not there (renamed, moved,
    // deleted) reads as missing, like one that cannot be resolved at all.
    if (!isDirectImageSource(source)) pic.addEventListener("error", missing, { once: true });
    void imageUrl(source, this.path).then((url) => {
      if (!span.isConnected && !span.parentNode) return;
      if (url) pic.src = url;
      else missing();
    });
    if (this.reading) {
      span.title = "Click to zoom";
      span.classList.add("cm-md-image-zoomable");
      span.addEventListener("mousedown", (e) => {
        e.preventDefault();
        e.stopPropagation();
      });
      span.addEventListener("click", (e) => {
        e.stopPropagation();
        openImageViewerAt(view, this.path, this.img.from);
      });
    } else {
      span.addEventListener("mousedown", (e) => {
        if (e.target instanceof Node && openBar?.element.contains(e.target)) return;
        e.preventDefault();
        e.stopPropagation();
        showImageBar(view, span, this.img, this.path);
      });
      span.addEventListener("dblclick", (e) => {
        e.preventDefault();
        e.stopPropagation();
        openBar?.close();
        openImageViewerAt(view, this.path, this.img.from);
      });
    }
    return span;
  }

  ignoreEvent(): boolean {
    return true;
  }
}

/** Whether the caret or selection stands on a line of from..to; reading mode has no caret that counts. */
function touchedLines(state: EditorState, from: number, to: number): boolean {
  if (state.readOnly) return false;
  const start = state.doc.lineAt(from).from;
  const end = state.doc.lineAt(to).to;
  return state.selection.ranges.some((r) => r.to >= start && r.from <= end);
}

const pictureOf = (img: ImageSpan, path: string | null, reading: boolean) =>
  Decoration.replace({ widget: new ImageWidget(img, path, reading) });

/**
 * The pictures of images on one line, in the given stretches. An image whose
 * alt text runs over a line break is left to the field below: a view plugin
 * may not replace a line break.
 */
export function lineImageDecorations(state: EditorState, stretches: readonly { from: number; to: number }[], path: string | null): DecorationSet {
  const reading = state.readOnly;
  const builder = new RangeSetBuilder<Decoration>();
  let last = -1;
  for (const { from, to } of stretches) {
    syntaxTree(state).iterate({
      from,
      to,
      enter(node) {
        if (node.name !== "Image") return;
        if (node.from < last) return false;
        const img = imageAt(state, node.node);
        if (!img || state.doc.sliceString(node.from, node.to).includes("\n")) return false;
        // In live mode the markup shows while the caret is on the image's line.
        if (!touchedLines(state, node.from, node.to)) {
          builder.add(node.from, node.to, pictureOf(img, path, reading));
          last = node.to;
        }
        return false;
      },
    });
  }
  return builder.finish();
}

const IMAGE_START = "![";

/**
 * Where an image may open whose alt text runs past its line: a "![" with no
 * "]" after it on the same line. Judged on the text alone, so it is cheap to
 * keep up while typing; the syntax tree has the last word when drawing.
 */
const readWrappedImageStarts: LineReader = (text, lineFrom, out) => {
  for (let i = text.indexOf(IMAGE_START); i >= 0; i = text.indexOf(IMAGE_START, i + 2))
    if (text.indexOf("]", i + 2) < 0) out.push(lineFrom + i);
};

export const wrappedImageStarts = (doc: Text, from?: number, to?: number) => readLines(doc, readWrappedImageStarts, from, to);

/** The candidate starts after a change. */
export const updateWrappedStarts = (starts: readonly number[], tr: Transaction) => updateLinePositions(starts, tr, readWrappedImageStarts);

/** The pictures of images whose markup spans lines (hard-wrapped alt text), at the given candidate starts. */
export function wrappedImageDecorations(state: EditorState, path: string | null, starts: readonly number[] = wrappedImageStarts(state.doc)): DecorationSet {
  const reading = state.readOnly;
  const tree = syntaxTree(state);
  const builder = new RangeSetBuilder<Decoration>();
  let last = -1;
  for (const at of starts) {
    if (at < last) continue;
    let node: SyntaxNode | null = tree.resolveInner(at + 1, 1);
    while (node && !(node.name === "Image" && node.from === at)) node = node.parent;
    if (!node || !state.doc.sliceString(node.from, node.to).includes("\n")) continue;
    const img = imageAt(state, node);
    if (!img || touchedLines(state, node.from, node.to)) continue;
    builder.add(node.from, node.to, pictureOf(img, path, reading));
    last = node.to;
  }
  return builder.finish();
}

/** Markdown images replaced by pictures in the visible part of the note; `documentPath` is read at each redraw. */
export function imageWidgets(documentPath: () => string | null): Extension {
  const plugin = ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      constructor(view: EditorView) {
        this.decorations = lineImageDecorations(view.state, view.visibleRanges, documentPath());
      }
      update(u: ViewUpdate) {
        if (
          u.docChanged ||
          u.viewportChanged ||
          u.selectionSet ||
          syntaxTree(u.state) !== syntaxTree(u.startState) ||
          u.state.readOnly !== u.startState.readOnly
        )
          this.decorations = lineImageDecorations(u.state, u.view.visibleRanges, documentPath());
      }
    },
    { decorations: (v) => v.decorations },
  );
  // Wrapped images are rare and few; a field may replace line breaks, a plugin may not.
  // Typing never reads the whole note: the candidates follow the changes, and only they are drawn again.
  type Wrapped = { starts: number[]; deco: DecorationSet };
  const wrapped = StateField.define<Wrapped>({
    create: (state) => {
      const starts = wrappedImageStarts(state.doc);
      return { starts, deco: wrappedImageDecorations(state, documentPath(), starts) };
    },
    update(value, tr) {
      const starts = updateWrappedStarts(value.starts, tr);
      if (
        tr.docChanged ||
        tr.selection ||
        syntaxTree(tr.state) !== syntaxTree(tr.startState) ||
        tr.state.readOnly !== tr.startState.readOnly
      )
        return { starts, deco: starts.length === 0 && value.starts.length === 0 ? Decoration.none : wrappedImageDecorations(tr.state, documentPath(), starts) };
      return value;
    },
    provide: (f) => EditorView.decorations.from(f, (v) => v.deco),
  });
  return [plugin, wrapped];
}
