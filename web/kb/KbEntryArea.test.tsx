import { describe, expect, it } from "vitest";
import { mountPerTest } from "../ui/testRoot";
import { KbEntryArea } from "./KbEntryArea";
import type { KnowledgeBase } from "./useKnowledgeBase";

const t = mountPerTest();

function areaWith(root: string): string {
  const kb = { entry: null, settings: { root } } as unknown as KnowledgeBase;
  t.render(<KbEntryArea kb={kb} onStatus={() => undefined} onPaste={() => false} registerEditor={null} />);
  return t.container.querySelector(".editor-empty")?.textContent ?? "";
}

describe("the Knowledge Base's editor area with no entry open", () => {
  it.each([
    ["/home/u/kb", "Select an entry on the left, or press New to create one."],
    // The panel shows "Choose folder…" then, and no New button to press.
    ["", "Choose a folder to store your Knowledge Base."],
  ])("with the folder %j it reads %j", (root, text) => {
    expect(areaWith(root)).toBe(text);
  });
});
