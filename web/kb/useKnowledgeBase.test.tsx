import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

const files = vi.hoisted(() => ({
  finishCreate: null as ((path: string) => void) | null,
  saved: [] as string[],
  /** While set, every save fails with it. */
  failWith: null as string | null,
  disk: new Map<string, string>(),
}));
const asked = vi.hoisted(() => ({ titles: [] as string[], answer: false }));

vi.mock("../host", async (original) => ({
  ...(await original<typeof import("../host")>()),
  openDialog: vi.fn(),
  registerGlobalShortcut: vi.fn(() => new Promise(() => undefined)),
}));
vi.mock("../common/htmlToMarkdown", () => ({ htmlToMarkdown: (s: string) => s }));
vi.mock("../ui/prompt", () => ({
  confirmAsk: vi.fn(async (r: { title: string }) => {
    asked.titles.push(r.title);
    return asked.answer;
  }),
}));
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
  failureMessage: (e: unknown, fallback: string) => (e instanceof Error ? e.message : fallback),
  openDocumentByPath: vi.fn(async (path: string) => {
    const text = files.disk.get(path) ?? "";
    return { name: path, path, content: text, savedContent: text, dirty: false, diskMtime: 1, diskSize: text.length };
  }),
  statFile: vi.fn(async () => ({ mtime: 2, size: 2 })),
  saveDocument: vi.fn(async (d: { content: string; path: string }) => {
    if (files.failWith) throw new Error(files.failWith);
    files.saved.push(d.content);
    files.disk.set(d.path, d.content);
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

/** Typing in the open entry's body, as its editor does: into the entry's document, nothing else. */
function typeBody(body: string): string {
  act(() => kb.entry!.doc.body.replace(body));
  return kb.entry!.doc.getText();
}

let container: HTMLDivElement;
let root: Root;
beforeEach(() => {
  vi.useFakeTimers();
  files.failWith = null;
  files.saved = [];
  files.disk = new Map([
    ["/kb/a.md", "---\ntitle: A\n---\nold"],
    ["/kb/b.md", "---\ntitle: B\n---\nother"],
  ]);
  asked.titles = [];
  asked.answer = false;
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
    act(() => kb.entry!.doc.setFields({ title: "A" }));
    typeBody("Hello");
    await act(async () => void vi.advanceTimersByTime(600));
    expect(files.finishCreate).not.toBeNull();
    // Typed on while the file is being made: its autosave finds the creation busy.
    const typed = typeBody("Hello world");
    await act(async () => void vi.advanceTimersByTime(600));
    await act(async () => files.finishCreate!("/kb/a.md"));
    await act(async () => void (await vi.runAllTimersAsync()));
    expect(kb.entry).toMatchObject({ id: opening, path: "/kb/a.md" });
    expect(typed).toMatch(/^---\ntitle: A\n[^]*---\nHello world$/);
    expect(kb.entry!.doc.getText()).toBe(typed);
    expect(files.saved).toEqual([typed]);
    expect(kb.entry!.savedContent).toBe(typed);
  });
});

describe("a Knowledge Base entry whose save fails", () => {
  let typed = "";
  async function typeIntoAWhileTheDiskIsFull() {
    act(() => root.render(<Harness />));
    await act(() => kb.openEntry("/kb/a.md"));
    files.failWith = "No space left on device (os error 28)";
    typed = typeBody("old and new words");
    expect(typed).toMatch(/^---\ntitle: A\n[^]*---\nold and new words$/);
    await act(async () => void (await vi.advanceTimersByTimeAsync(600)));
  }

  it("stays unsaved with its error shown until a save succeeds, and typing again tries again", async () => {
    await typeIntoAWhileTheDiskIsFull();
    expect(kb.unsaved()).toBe(true);
    expect(kb.saveError).toBe("No space left on device (os error 28)");
    // Long after any passing status line, the error is still there.
    await act(async () => void (await vi.advanceTimersByTimeAsync(10_000)));
    expect(kb.saveError).not.toBeNull();
    files.failWith = null;
    const again = typeBody("old and new words!");
    await act(async () => void (await vi.advanceTimersByTimeAsync(600)));
    expect(files.disk.get("/kb/a.md")).toBe(again);
    expect(kb.unsaved()).toBe(false);
    expect(kb.saveError).toBeNull();
  });

  it("is written by Ctrl+S once the disk has room", async () => {
    await typeIntoAWhileTheDiskIsFull();
    files.failWith = null;
    await act(() => kb.saveNow());
    expect(files.disk.get("/kb/a.md")).toBe(typed);
    expect(kb.saveError).toBeNull();
  });

  it.each([
    ["another entry is opened", () => kb.openEntry("/kb/b.md")],
    ["a new entry is started", () => kb.startNew()],
  ])("keeps its text when %s and the user keeps it", async (_what, leave) => {
    await typeIntoAWhileTheDiskIsFull();
    asked.answer = false;
    await act(leave);
    expect(asked.titles).toEqual(["A could not be saved"]);
    expect(kb.entry?.path).toBe("/kb/a.md");
    expect(kb.entry!.doc.getText()).toBe(typed);
    expect(kb.unsaved()).toBe(true);
    expect(kb.saveError).not.toBeNull();
  });

  it("is let go only when the user says so", async () => {
    await typeIntoAWhileTheDiskIsFull();
    asked.answer = true;
    await act(() => kb.openEntry("/kb/b.md"));
    expect(kb.entry?.path).toBe("/kb/b.md");
    expect(kb.saveError).toBeNull();
  });

  it("is saved on the way to another entry when the disk has room again", async () => {
    await typeIntoAWhileTheDiskIsFull();
    files.failWith = null;
    await act(() => kb.openEntry("/kb/b.md"));
    expect(asked.titles).toEqual([]);
    expect(files.disk.get("/kb/a.md")).toBe(typed);
    expect(kb.entry?.path).toBe("/kb/b.md");
  });
});
