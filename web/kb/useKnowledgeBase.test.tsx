import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const files = vi.hoisted(() => ({
  finishCreate: null as ((path: string) => void) | null,
  saved: [] as string[],
}));

vi.mock("../host", () => ({ openDialog: vi.fn(), registerGlobalShortcut: vi.fn(() => new Promise(() => undefined)) }));
vi.mock("../common/htmlToMarkdown", () => ({ htmlToMarkdown: (s: string) => s }));
vi.mock("../ui/prompt", () => ({ confirmAsk: vi.fn() }));
vi.mock("./entries", () => ({
  copyKbEntryImages: vi.fn(),
  createKbEntry: vi.fn(),
  createKbEntryFromText: vi.fn(() => new Promise<string>((resolve) => (files.finishCreate = resolve))),
  listKbBackupZips: vi.fn(),
  listKbEntries: vi.fn(async () => []),
  loadKbSettings: () => ({ root: "/kb", hotkey: "", hotkeyEnabled: false }),
  readClipboardHtml: vi.fn(),
  readClipboardText: vi.fn(),
  restoreKbBackupZip: vi.fn(),
  saveKbSettings: vi.fn(),
}));
vi.mock("../files", () => ({
  deletePath: vi.fn(),
  failureMessage: (_e: unknown, fallback: string) => fallback,
  openDocumentByPath: vi.fn(async () => null),
  statFile: vi.fn(async () => ({ mtime: 2, size: 2 })),
  saveDocument: vi.fn(async (d: { content: string }) => {
    files.saved.push(d.content);
    return { savedContent: d.content, diskMtime: 2, diskSize: 2 };
  }),
}));

const { useKnowledgeBase } = await import("./useKnowledgeBase");
type Kb = ReturnType<typeof useKnowledgeBase>;

let kb: Kb;
function Harness() {
  kb = useKnowledgeBase({ setStatus: () => undefined, showSidebar: () => undefined, captureSettings: () => ({}) as never, pushRecent: () => undefined, showError: () => undefined });
  return null;
}

let container: HTMLDivElement;
let root: Root;
beforeEach(() => {
  vi.useFakeTimers();
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
  vi.useRealTimers();
});

describe("a new Knowledge Base entry", () => {
  it("keeps its opening when the first save gives it a path, and what was typed while the file was made is saved after it", async () => {
    act(() => root.render(<Harness />));
    await act(() => kb.startNew());
    const opening = kb.entry!.id;
    act(() => kb.onEntryChange("---\ntitle: A\n---\nHello"));
    await act(async () => void vi.advanceTimersByTime(600));
    expect(files.finishCreate).not.toBeNull();
    // Typed on while the file is being made: its autosave finds the creation busy.
    act(() => kb.onEntryChange("---\ntitle: A\n---\nHello world"));
    await act(async () => void vi.advanceTimersByTime(600));
    await act(async () => files.finishCreate!("/kb/a.md"));
    await act(async () => void (await vi.runAllTimersAsync()));
    expect(kb.entry).toMatchObject({ id: opening, path: "/kb/a.md", content: "---\ntitle: A\n---\nHello world" });
    expect(files.saved).toEqual(["---\ntitle: A\n---\nHello world"]);
    expect(kb.entry!.savedContent).toBe(kb.entry!.content);
  });
});
