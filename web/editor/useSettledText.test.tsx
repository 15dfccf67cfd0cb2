// A figure shown from a document's text (the Knowledge Base entry's word count)
// follows typing a pause after it stops, renders nothing per key, and shows
// another document's text at once.
import { act } from "react";
import { afterEach, beforeEach, expect, it, vi } from "vitest";
import { NoteDocument } from "./noteDocument";
import { SETTLE_DELAY_MS, useSettledText } from "./useSettledText";
import { mountPerTest } from "../ui/testRoot";

const dom = mountPerTest();
let renders = 0;
function Shown({ doc }: { doc: NoteDocument | null }) {
  renders++;
  return <span>{useSettledText(doc)}</span>;
}
const shown = () => dom.container.textContent;

beforeEach(() => {
  vi.useFakeTimers();
  renders = 0;
});
afterEach(() => vi.useRealTimers());

it("follows a document's edits after a pause, and another document at once", () => {
  const a = new NoteDocument("one");
  const b = new NoteDocument("two");
  dom.render(<Shown doc={a} />);
  expect(shown()).toBe("one");
  const before = renders;
  act(() => a.replace("one t"));
  act(() => a.replace("one two"));
  act(() => vi.advanceTimersByTime(SETTLE_DELAY_MS - 1));
  expect(renders).toBe(before);
  expect(shown()).toBe("one");
  act(() => vi.advanceTimersByTime(1));
  expect(shown()).toBe("one two");
  dom.render(<Shown doc={b} />);
  expect(shown()).toBe("two");
  // The document left behind is no longer heard.
  act(() => a.replace("gone"));
  act(() => vi.advanceTimersByTime(SETTLE_DELAY_MS));
  expect(shown()).toBe("two");
  dom.render(<Shown doc={null} />);
  expect(shown()).toBe("");
});
