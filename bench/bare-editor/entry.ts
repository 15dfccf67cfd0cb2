// The peer bench/typing.sh times the app against: bare CodeMirror 6 with the
// Markdown grammar and its highlighting, the basic keymap and undo, line wrapping, in the app's own
// editor font size, line height and padding. Nothing else: no live preview,
// no shell, no React.
import { defaultKeymap, history, historyKeymap } from "@codemirror/commands";
import { markdown, markdownLanguage } from "@codemirror/lang-markdown";
import { defaultHighlightStyle, syntaxHighlighting } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { drawSelection, EditorView, keymap } from "@codemirror/view";

declare global {
  interface Window {
    NOTE: string;
    view: EditorView;
  }
}

const theme = EditorView.theme({
  "&": { height: "100%" },
  ".cm-scroller": { fontFamily: "system-ui, sans-serif", fontSize: "15px", lineHeight: "1.7" },
  ".cm-content": { padding: "24px 28px 48px 0" },
  "&.cm-focused": { outline: "none" },
});

window.view = new EditorView({
  state: EditorState.create({
    doc: window.NOTE,
    extensions: [
      markdown({ base: markdownLanguage }),
      syntaxHighlighting(defaultHighlightStyle),
      history(),
      drawSelection(),
      keymap.of([...defaultKeymap, ...historyKeymap]),
      EditorView.lineWrapping,
      theme,
    ],
  }),
  parent: document.getElementById("editor")!,
});
