// Bundled by bench/editor.mjs into a plain page: bare CodeMirror 6 with the
// Markdown grammar, and the same editor with our Markdown dialect and live
// preview, so the two are timed side by side in one browser.
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { EditorView } from "@codemirror/view";
import { livePreview } from "../web/editor/livePreview";
import { markdownSupport } from "../web/editor/markdownSupport";

declare global {
  interface Window {
    makeEditor(doc: string, preview: boolean): void;
    typeInMiddle(count: number): number[];
    view: EditorView;
  }
}

window.makeEditor = (doc, preview) => {
  window.view?.destroy();
  const extensions = preview
    ? [markdownSupport([]), livePreview(), EditorView.lineWrapping]
    : [markdown({ base: markdownLanguage }), EditorView.lineWrapping];
  window.view = new EditorView({ doc, extensions, parent: document.getElementById("editor")! });
  const mid = Math.floor(doc.length / 2);
  const line = window.view.state.doc.lineAt(mid);
  window.view.dispatch({ selection: { anchor: line.to }, effects: EditorView.scrollIntoView(line.to, { y: "center" }) });
  window.view.focus();
};

/** The time of each keystroke's update with the page laid out again after it. */
window.typeInMiddle = (count) => {
  const view = window.view;
  const times: number[] = [];
  const text = "typing speed ";
  for (let i = 0; i < count; i++) {
    const t0 = performance.now();
    const at = view.state.selection.main.head;
    view.dispatch({ changes: { from: at, insert: text[i % text.length] }, selection: { anchor: at + 1 }, userEvent: "input.type" });
    void view.contentDOM.getBoundingClientRect();
    void view.scrollDOM.scrollHeight;
    times.push(performance.now() - t0);
  }
  return times;
};
