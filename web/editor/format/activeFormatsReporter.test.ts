// @vitest-environment jsdom
import { syntaxTreeAvailable } from "@codemirror/language";
import { EditorState } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { markdownSupport } from "../syntax/markdownSupport";
import { activeFormatsReporter } from "./activeFormatsReporter";
import type { ActiveFormats } from "./formatSpecs";

describe("active formats reporter", () => {
  let view: EditorView;
  let reports: string[][];
  beforeEach(() => {
    vi.useFakeTimers();
    reports = [];
    const receiver = (f: ActiveFormats) => reports.push([...f.formats].sort());
    view = new EditorView({
      state: EditorState.create({
        doc: "plain **bold** end",
        selection: { anchor: 2 },
        extensions: [markdownSupport([]), activeFormatsReporter(() => receiver)],
      }),
      parent: document.body,
    });
  });
  afterEach(() => {
    view.destroy();
    vi.useRealTimers();
  });

  it("reports a moved caret at once, and typing only once the keys pause", () => {
    expect(reports).toEqual([[]]);
    view.dispatch({ selection: { anchor: 10 } });
    expect(reports).toEqual([[], ["bold"]]);
    // Typing inside the bold word keeps it bold: nothing new is sent, and nothing is read per key.
    for (const ch of "abc") view.dispatch({ changes: { from: view.state.selection.main.head, insert: ch }, selection: { anchor: view.state.selection.main.head + 1 } });
    view.dispatch({ changes: { from: 0, insert: "**x** " } });
    expect(reports).toEqual([[], ["bold"]]);
    // Typing that leaves the bold word is told after the pause.
    view.dispatch({ changes: { from: view.state.doc.length, insert: " more" }, selection: { anchor: view.state.doc.length + 5 } });
    expect(reports).toEqual([[], ["bold"]]);
    vi.runAllTimers();
    expect(reports).toEqual([[], ["bold"], []]);
  });

  it("a caret move during the pause reports at once and drops the pending report", () => {
    view.dispatch({ changes: { from: 0, insert: "x" } });
    view.dispatch({ selection: { anchor: 11 } });
    expect(reports).toEqual([[], ["bold"]]);
    vi.runAllTimers();
    expect(reports).toEqual([[], ["bold"]]);
  });

  it("reads a long note's formats once the editor's own parse reaches the caret, without parsing for them", () => {
    view.destroy();
    reports = [];
    const receiver = (f: ActiveFormats) => reports.push([...f.formats].sort());
    const doc = "Some words of a paragraph.\n\n".repeat(2000) + "the `code **here** too` end";
    const caret = doc.indexOf("here") + 2;
    view = new EditorView({
      state: EditorState.create({ doc, selection: { anchor: caret }, extensions: [markdownSupport([]), activeFormatsReporter(() => receiver)] }),
      parent: document.body,
    });
    // Nothing was parsed for the formats: the tree still stops far above the caret, and nothing is told yet.
    expect(syntaxTreeAvailable(view.state, caret)).toBe(false);
    expect(reports).toEqual([]);
    // The editor's own parse goes on in the background; the report follows it.
    vi.runAllTimers();
    expect(syntaxTreeAvailable(view.state, caret)).toBe(true);
    expect(reports).toEqual([["inlineCode"]]);
  });
});
