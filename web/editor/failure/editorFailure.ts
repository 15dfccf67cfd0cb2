// An error inside a running editor (a plugin, an update listener, an event
// handler) is caught by CodeMirror and handed to its exception sink. It is
// told to the page around the editor as a bubbling DOM event with the text the
// editor holds, so the tab can fall back to a plain view of that text while
// the rest of the window goes on.
import type { Extension } from "@codemirror/state";
import { EditorView, ViewPlugin } from "@codemirror/view";

export const EDITOR_FAILED_EVENT = "zudoze-editor-failed";

export interface EditorFailure {
  error: unknown;
  /** The note's text in the editor when it failed. */
  text: string;
}

/** One reporter per view: the sink does not name the view, so the plugin keeps it. */
export function editorFailureReporter(): Extension {
  let view: EditorView | null = null;
  let told = false;
  const keeper = ViewPlugin.define((v) => {
    view = v;
    return {
      destroy() {
        if (view === v) view = null;
      },
    };
  });
  const sink = EditorView.exceptionSink.of((error: unknown) => {
    console.error("Editor error:", error);
    if (!view || told) return;
    told = true;
    let text = "";
    try {
      text = view.state.doc.toString();
    } catch {
      // The state is gone with the view; the tab keeps its last reported text.
    }
    const detail: EditorFailure = { error, text };
    view.dom.dispatchEvent(new CustomEvent(EDITOR_FAILED_EVENT, { bubbles: true, detail }));
  });
  return [keeper, sink];
}
