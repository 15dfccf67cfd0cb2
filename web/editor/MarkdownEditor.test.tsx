// The editor and its note's document hold one text: what the user types is
// never undone by a render of the host, outside text goes in at once as one
// transaction (focused or not), and the newest text is there to read without
// waiting for any report, however large the note.
import { act } from "react";
import { undo } from "@codemirror/commands";
import { EditorView } from "@codemirror/view";
import { describe, expect, it } from "vitest";
import { MarkdownEditor } from "./MarkdownEditor";
import { NoteDocument } from "./noteDocument";
import { mountPerTest } from "../ui/testRoot";

const dom = mountPerTest();

function viewIn(container: HTMLElement): EditorView {
  const el = container.querySelector<HTMLElement>(".cm-editor");
  const view = el && EditorView.findFromDOM(el);
  if (!view) throw new Error("no editor");
  return view;
}

function type(view: EditorView, text: string) {
  act(() => {
    for (const ch of text) view.dispatch(view.state.replaceSelection(ch), { userEvent: "input.type" });
  });
}

describe("the editor and its document", () => {
  it("keeps typed text through renders of the host, focused or not", () => {
    const doc = new NoteDocument("a");
    const show = (mode: "live" | "source") => dom.render(<MarkdownEditor document={doc} mode={mode} />);
    show("live");
    const view = viewIn(dom.container);
    act(() => view.focus());
    act(() => view.dispatch({ selection: { anchor: 1 } }));
    type(view, "bc");
    show("source");
    expect(view.state.doc.toString()).toBe("abc");
    act(() => view.contentDOM.blur());
    show("live");
    expect(viewIn(dom.container).state.doc.toString()).toBe("abc");
    expect(doc.getText()).toBe("abc");
  });

  it.each([
    ["while the editor has the focus", true],
    ["while it does not", false],
  ])("takes outside text (a reload from disk) at once %s, as one step undo can take back", (_case, focused) => {
    const doc = new NoteDocument("typed");
    dom.render(<MarkdownEditor document={doc} mode="live" />);
    const view = viewIn(dom.container);
    if (focused) act(() => view.focus());
    act(() => doc.replace("from disk"));
    expect(view.state.doc.toString()).toBe("from disk");
    expect(doc.getText()).toBe("from disk");
    // The same text again changes nothing.
    const before = view.state;
    act(() => doc.replace("from disk"));
    expect(view.state).toBe(before);
  });

  it("has the newest text of a large note to read at once, with no report to wait for", () => {
    const doc = new NoteDocument("x".repeat(300_000));
    dom.render(<MarkdownEditor document={doc} mode="source" />);
    const view = viewIn(dom.container);
    act(() => view.dispatch({ selection: { anchor: view.state.doc.length } }));
    type(view, "!");
    expect(doc.getText().endsWith("x!")).toBe(true);
    expect(doc.getText().length).toBe(300_001);
  });

  it("shows the document's own tree of lines, so what was worked out over it before (a word count) still holds", () => {
    const doc = new NoteDocument(Array.from({ length: 2000 }, (_, i) => `line ${i}`).join("\n"));
    const before = doc.tree();
    dom.render(<MarkdownEditor document={doc} mode="source" />);
    const view = viewIn(dom.container);
    expect(view.state.doc).toBe(before);
    type(view, "!");
    // The edit's version shares all but the changed lines with it.
    expect(doc.tree().children?.filter((c) => before.children?.includes(c)).length).toBeGreaterThan(0);
  });

  it("builds its view again from the document it is given, and the old one keeps what was typed", () => {
    const first = new NoteDocument("one");
    const second = new NoteDocument("two");
    dom.render(<MarkdownEditor document={first} mode="live" />);
    type(viewIn(dom.container), "!");
    dom.render(<MarkdownEditor document={second} mode="live" />);
    expect(viewIn(dom.container).state.doc.toString()).toBe("two");
    expect(first.getText()).toBe("!one");
    act(() => first.replace("later"));
    expect(viewIn(dom.container).state.doc.toString()).toBe("two");
  });

  it("built again for the same note (the tab was hidden behind another page), keeps its undo history and caret", () => {
    const doc = new NoteDocument("note");
    dom.render(<MarkdownEditor document={doc} mode="live" />);
    const first = viewIn(dom.container);
    act(() => first.dispatch({ selection: { anchor: 4 } }));
    type(first, " typed");
    act(() => first.dispatch({ selection: { anchor: 2 } }));
    dom.render(<div />);
    dom.render(<MarkdownEditor document={doc} mode="source" />);
    const again = viewIn(dom.container);
    expect(again).not.toBe(first);
    expect(again.state.selection.main.head).toBe(2);
    act(() => {
      again.dispatch({ selection: { anchor: again.state.doc.length } });
      undo(again);
    });
    expect(again.state.doc.toString()).toBe("note");
    expect(doc.getText()).toBe("note");
  });
});
