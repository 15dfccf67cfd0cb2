import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, describe, expect, it } from "vitest";
import { fontSizeTheme, fontZoomGestures, resetEditorFontSizeForTests, setEditorFontSize } from "./fontZoom";

function view() {
  const parent = document.createElement("div");
  document.body.append(parent);
  return new EditorView({ state: EditorState.create({ doc: "one\ntwo", extensions: [fontSizeTheme(), fontZoomGestures] }), parent });
}

const rules = (v: EditorView) =>
  v.state
    .facet(EditorView.styleModule)
    .map((m) => m.getRules())
    .join("\n");

describe("a font size change reaches every open editor as a theme", () => {
  afterEach(() => {
    resetEditorFontSizeForTests();
    localStorage.clear();
  });

  // A theme change is what makes the editor measure its lines again; a CSS
  // variable alone leaves the line numbers where the old size put them.
  it.each([
    ["larger", 20],
    ["smaller", 12],
  ])("%s", (_, size) => {
    const views = [view(), view()];
    for (const v of views) expect(rules(v)).toContain("font-size: 15px");
    setEditorFontSize(size);
    for (const v of views) {
      expect(rules(v)).toContain(`font-size: ${size}px`);
      expect(rules(v)).not.toContain("font-size: 15px");
      v.destroy();
    }
  });
});
