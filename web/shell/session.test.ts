import { describe, expect, it, vi } from "vitest";
import type { DocumentRecord } from "../files";
import {
  addRecentFile,
  assignVault,
  closeTabs,
  dirtyTabsAmong,
  isDirty,
  emptyHistory,
  initialTabsState,
  makeVault,
  newTab,
  openDocumentInTab,
  otherTabIds,
  recordContent,
  redoContent,
  reorderTab,
  tabTooltip,
  togglePin,
  undoContent,
  vaultColor,
  vaultForPath,
  vaultHue,
  type Tab,
  type TabsState,
} from "./tabs";
import { parseSession, reopenFromFiles, restoreSession, SessionSaver, sessionFromState, type Session } from "./session";

const tab = (id: string, extra: Partial<Tab> = {}): Tab => ({
  id,
  name: `${id}.md`,
  path: `/n/${id}.md`,
  openedText: "x",
  savedContent: "x",
  ...extra,
});

/** A tab as the session file holds it. */
const stored = ({ openedText, dirty: _d, plan: _p, ...rest }: Tab) => ({ ...rest, content: openedText });
/** The texts of the state's tabs, as their documents would give them. */
const textsOf = (s: TabsState) => (id: string) => s.tabs.find((t) => t.id === id)?.openedText ?? "";

const state = (tabs: Tab[], activeTabId: string | null, extra: Partial<TabsState> = {}): TabsState => ({
  tabs,
  activeTabId,
  vaults: [],
  activeVaultId: null,
  recentFiles: [],
  untitledCounter: 1,
  ...extra,
});

const doc = (path: string, text: string, extra: Partial<DocumentRecord> = {}): DocumentRecord => ({
  name: path.split("/").pop()!,
  path,
  content: text,
  savedContent: text,
  dirty: false,
  diskMtime: 10,
  diskSize: text.length,
  ...extra,
});

describe("parseSession", () => {
  const v2 = {
    version: 2,
    tabs: [stored(tab("a", { vaultId: "/n", openedText: "unsaved", savedContent: "old" }))],
    activeTabId: "a",
    vaults: [makeVault("/n", 5)],
    activeVaultId: "/n",
    recentFiles: ["/n/a.md", 3, null, "/n/b.md"],
    untitledCounter: 7,
  };

  it("keeps a version 2 record, unsaved text included, and drops non-text recent files", () => {
    const s = parseSession(v2)!;
    expect(s.tabs[0]).toMatchObject({ content: "unsaved", savedContent: "old", vaultId: "/n" });
    expect(s.recentFiles).toEqual(["/n/a.md", "/n/b.md"]);
    expect(s.untitledCounter).toBe(7);
    expect(s.activeVaultId).toBe("/n");
  });

  it.each([
    ["version 1", { version: 1, tabs: [stored(tab("a", { vaultId: "v" }))], activeTabId: "a", vaults: [makeVault("/n")] }],
    ["no version", { tabs: [stored(tab("a", { vaultId: "v" }))], activeTabId: "a", recentFiles: ["/x"] }],
  ])("upgrades %s: no folder marks, folders or recent files, counter 1", (_n, stored) => {
    const s = parseSession(stored)!;
    expect(s.version).toBe(2);
    expect(s.tabs[0].vaultId).toBeUndefined();
    expect(s).toMatchObject({ activeTabId: "a", vaults: [], activeVaultId: null, recentFiles: [], untitledCounter: 1 });
  });

  it.each([
    ["version 3", { version: 3, tabs: [] }],
    ["tabs not a list", { version: 2, tabs: {} }],
    ["a list", []],
    ["null", null],
    ["text", "session"],
  ])("refuses %s", (_n, stored) => {
    expect(parseSession(stored)).toBeNull();
  });

  it("defaults the damaged parts of a version 2 record", () => {
    const s = parseSession({ version: 2, tabs: [stored(tab("a")), { id: 5 }], activeTabId: 3, vaults: "x", recentFiles: "y", untitledCounter: "9" })!;
    expect(s.tabs.map((t) => t.id)).toEqual(["a"]);
    expect(s).toMatchObject({ activeTabId: null, vaults: [], recentFiles: [], untitledCounter: 1 });
  });
});

describe("restoreSession", () => {
  it("keeps the start tab without a session", () => {
    const start = initialTabsState();
    expect(restoreSession(start, null)).toBe(start);
  });

  it("replaces the start tab and falls back to the first tab when the active one is gone", () => {
    const start = initialTabsState();
    const s = restoreSession(start, parseSession({ version: 2, tabs: [stored(tab("a")), stored(tab("b"))], activeTabId: "zz", untitledCounter: 4 }));
    expect(s.tabs.map((t) => t.id)).toEqual(["a", "b"]);
    expect(s.activeTabId).toBe("a");
    expect(s.untitledCounter).toBe(4);
  });

  it("drops Knowledge Base tabs of old versions but keeps folders and recent files", () => {
    const start = initialTabsState();
    const session = parseSession({
      version: 2,
      tabs: [stored(tab("k", { kb: true }))],
      activeTabId: "k",
      vaults: [makeVault("/n")],
      recentFiles: ["/n/a.md"],
    });
    const s = restoreSession(start, session);
    expect(s.tabs).toEqual(start.tabs);
    expect(s.vaults).toHaveLength(1);
    expect(s.recentFiles).toEqual(["/n/a.md"]);
  });

  it("round-trips through JSON", () => {
    const s = state([tab("a", { openedText: "new text" })], "a", { vaults: [makeVault("/n", 1)], untitledCounter: 3 });
    const back = parseSession(JSON.parse(JSON.stringify(sessionFromState(s, textsOf(s)))));
    expect(back).toEqual(sessionFromState(s, textsOf(s)));
  });

  it("keeps each tab's text as its document gives it, not the text the tab was opened with nor the facts taken from it", () => {
    const s = state([tab("a", { openedText: "opened", savedContent: "opened", dirty: true, plan: false })], "a");
    const kept = sessionFromState(s, (id) => (id === "a" ? "typed since" : ""));
    expect(kept.tabs).toEqual([{ id: "a", name: "a.md", path: "/n/a.md", content: "typed since", savedContent: "opened" }]);
    const back = restoreSession(initialTabsState(), parseSession(JSON.parse(JSON.stringify(kept))));
    expect(back.tabs[0]).toMatchObject({ openedText: "typed since", savedContent: "opened" });
    expect(isDirty(back.tabs[0])).toBe(true);
  });
});

describe("a session that keeps only unsaved text", () => {
  const clean = (t: Tab) => !isDirty(t);
  const tabs = [
    tab("saved", { openedText: "file text", savedContent: "file text", diskMtime: 1, diskSize: 9 }),
    tab("typed", { openedText: "old", savedContent: "old", dirty: true, diskMtime: 5, diskSize: 3 }),
    tab("untitled", { path: null, openedText: "", savedContent: "" }),
    tab("untitled-typed", { path: null, openedText: "", savedContent: "", dirty: true }),
  ];
  const texts: Record<string, string> = { saved: "file text", typed: "old and new", untitled: "", "untitled-typed": "draft" };
  const written = () => JSON.parse(JSON.stringify(sessionFromState(state(tabs, "typed"), (id) => texts[id], clean)));

  it.each([
    ["a saved tab with a file: no text, read from the file again", "saved", { content: "", savedContent: "", fromFile: true }],
    ["an unsaved tab with a file: its text, the saved text left to the file", "typed", { content: "old and new", savedContent: "", savedFromFile: true }],
    ["a tab without a file: its text", "untitled", { content: "", savedContent: "" }],
    ["an unsaved tab without a file: its text", "untitled-typed", { content: "draft", savedContent: "" }],
  ])("%s", (_name, id, kept) => {
    const t = written().tabs.find((x: { id: string }) => x.id === id);
    expect(t).toMatchObject(kept);
    if (!("fromFile" in kept)) expect(t.fromFile).toBeUndefined();
    if (!("savedFromFile" in kept)) expect(t.savedFromFile).toBeUndefined();
  });

  it("asks for no text of a tab whose text is its file's", () => {
    const textOf = vi.fn((id: string) => texts[id]);
    sessionFromState(state(tabs, "typed"), textOf, clean);
    expect(textOf.mock.calls.map(([id]) => id)).not.toContain("saved");
  });

  it("keeps every text when asked to (a backup of the session)", () => {
    expect(sessionFromState(state(tabs, "typed"), (id) => texts[id]).tabs[0]).toMatchObject({ content: "file text", savedContent: "file text" });
  });

  it("restores a saved tab from its file, clean and with the file's stamps, and unsaved ones from the session", async () => {
    const files: Record<string, string> = { "/n/saved.md": "file text, changed meanwhile", "/n/typed.md": "old" };
    const read = vi.fn(async (path: string) => doc(path, files[path], { diskMtime: 77, diskSize: 28 }));
    const session = await reopenFromFiles(parseSession(written()), read);
    expect(read.mock.calls.map(([p]) => p).sort()).toEqual(["/n/saved.md", "/n/typed.md"]);
    const back = restoreSession(initialTabsState(), session);
    expect(back.tabs.map((t) => [t.id, t.openedText, t.savedContent, isDirty(t)])).toEqual([
      ["saved", "file text, changed meanwhile", "file text, changed meanwhile", false],
      ["typed", "old and new", "old", true],
      ["untitled", "", "", false],
      ["untitled-typed", "draft", "", true],
    ]);
    expect(back.tabs[0]).toMatchObject({ diskMtime: 77, diskSize: 28 });
    expect(back.tabs[0]).not.toHaveProperty("fromFile");
    // The unsaved tab keeps the stamps it had, so a change of its file while closed is still noticed.
    expect(back.tabs[1]).toMatchObject({ diskMtime: 5, diskSize: 3 });
    expect(back.tabs[1]).not.toHaveProperty("savedFromFile");
    expect(back.activeTabId).toBe("typed");
  });

  it("leaves out a saved tab whose file cannot be read, and names it; never shows it empty; keeps unsaved text unsaved", async () => {
    const failed: string[] = [];
    const session = await reopenFromFiles(parseSession(written()), async () => Promise.reject("gone"), (n) => failed.push(n));
    expect(failed).toEqual(["saved.md"]);
    const back = restoreSession(initialTabsState(), session);
    expect(back.tabs.map((t) => t.id)).toEqual(["typed", "untitled", "untitled-typed"]);
    expect(back.tabs[0]).toMatchObject({ openedText: "old and new" });
    expect(isDirty(back.tabs[0])).toBe(true);
    // A session laid over the start without the files read shows no empty stand-in either.
    expect(restoreSession(initialTabsState(), parseSession(written())).tabs.map((t) => t.id)).not.toContain("saved");
  });
});

describe("paths of tabs", () => {
  it("keeps /n/A.md and /n/a.md as two tabs", () => {
    let s = state([], null);
    s = openDocumentInTab(s, doc("/n/A.md", "upper")).state;
    const r = openDocumentInTab(s, doc("/n/a.md", "lower"));
    expect(r.reused).toBe(false);
    expect(r.state.tabs.map((t) => [t.path, t.openedText])).toEqual([
      ["/n/A.md", "upper"],
      ["/n/a.md", "lower"],
    ]);
    expect(r.state.recentFiles).toEqual(["/n/a.md", "/n/A.md"]);
  });

  it("treats / and \\ alike when matching an open tab", () => {
    const s = state([tab("w", { path: "C:\\n\\w.md" })], "w");
    expect(openDocumentInTab(s, doc("C:/n/w.md", "x")).reused).toBe(true);
  });

  it.each([
    ["/n/sub/a.md", "/n/sub"],
    ["/n/a.md", "/n"],
    ["/N/a.md", null],
    ["/nx/a.md", null],
    ["\\n\\sub\\b.md", "/n/sub"],
  ])("vaultForPath(%j) is %j (deepest folder, case exact)", (path, want) => {
    const vaults = [makeVault("/n"), makeVault("/n/sub/")];
    expect(vaultForPath(path, vaults)?.path.replace(/\/$/, "") ?? null).toBe(want);
  });

  it("marks and unmarks a tab's folder and builds its tooltip", () => {
    const vaults = [makeVault("/home/u/Notes")];
    const t = assignVault(tab("a", { path: "/home/u/Notes/d/a.md" }), vaults);
    expect(t.vaultId).toBe("/home/u/Notes");
    expect(tabTooltip(t, vaults)).toBe("Notes/d/a.md");
    expect(tabTooltip(t, [])).toBe("/home/u/Notes/d/a.md");
    expect(assignVault(t, []).vaultId).toBeUndefined();
    expect(tabTooltip(tab("u", { path: null }), vaults)).toBe("Untitled buffer");
  });

  it("keeps folder ids case exact and colours stable", () => {
    expect(makeVault("/n/Notes").id).not.toBe(makeVault("/n/notes").id);
    expect(makeVault("C:\\N\\").id).toBe("C:/N/");
    expect(makeVault("/home/u/Notes/").name).toBe("Notes");
    expect(makeVault("/").name).toBe("/");
    expect(vaultHue("")).toBe(10);
    // "a" hashes to 97; 97 % 11 = 9 -> 310
    expect(vaultHue("a")).toBe(310);
    expect(vaultColor(200)).toBe("hsl(200, 65%, 50%)");
    const long = "/some/very/long/path/that/overflows/thirty/two/bits/many/times";
    expect([10, 30, 50, 90, 140, 175, 200, 230, 270, 310, 340]).toContain(vaultHue(long));
  });

  it("puts a recent file first, once, keeping ten", () => {
    const recent = Array.from({ length: 10 }, (_, i) => `/n/${i}.md`);
    const r = addRecentFile(recent, "/n/5.md");
    expect(r[0]).toBe("/n/5.md");
    expect(r.filter((p) => p === "/n/5.md")).toHaveLength(1);
    expect(addRecentFile(recent, "/n/new.md")).toHaveLength(10);
    expect(addRecentFile(["/n/A.md"], "/n/a.md")).toEqual(["/n/a.md", "/n/A.md"]);
  });
});

describe("openDocumentInTab on an open file", () => {
  it("reloads a clean tab whose file changed on disk", () => {
    const s = state([tab("a", { openedText: "old", savedContent: "old", extReload: 1 })], null);
    const r = openDocumentInTab(s, doc("/n/a.md", "new"));
    expect(r.reused).toBe(true);
    expect(r.tab).toMatchObject({ openedText: "new", savedContent: "new", extReload: 2, diskMtime: 10 });
    expect(r.status).toBe("Reloaded a.md from disk");
    expect(r.state.activeTabId).toBe("a");
  });

  it("keeps a dirty tab's text and reports a change on disk once", () => {
    const s = state([tab("a", { openedText: "mine", savedContent: "old" })], "a");
    const r = openDocumentInTab(s, doc("/n/a.md", "theirs"));
    expect(r.tab.openedText).toBe("mine");
    expect(r.externalChange).toEqual({ tabId: "a", kind: "modified", mtime: 10, size: 6 });
    expect(r.status).toBe("a.md was changed both on disk and in the editor");
    expect(openDocumentInTab(s, doc("/n/a.md", "theirs"), () => true).externalChange).toBeNull();
  });

  it("says the file is already open, noting unsaved changes, with line endings ignored", () => {
    const clean = state([tab("a", { openedText: "l1\nl2", savedContent: "l1\nl2" })], "a");
    expect(openDocumentInTab(clean, doc("/n/a.md", "l1\r\nl2")).status).toBe("a.md is already open");
    const dirty = state([tab("a", { openedText: "edit", savedContent: "l1" })], "a");
    expect(openDocumentInTab(dirty, doc("/n/a.md", "l1")).status).toBe("a.md is already open (with unsaved changes)");
  });
});

describe("closeTabs", () => {
  const five = () => state(["a", "b", "c", "d", "e"].map((id) => tab(id)), "c");

  it.each([
    ["the active third of five", ["c"], "c", "d"],
    ["the active last tab", ["e"], "e", "d"],
    ["an inactive tab", ["a"], "c", "c"],
    ["the active tab and its right neighbour", ["c", "d"], "c", "e"],
  ])("closing %s", (_n, ids, active, want) => {
    const s = closeTabs({ ...five(), activeTabId: active }, ids);
    expect(s.activeTabId).toBe(want);
    expect(s.tabs.map((t) => t.id)).toEqual(["a", "b", "c", "d", "e"].filter((x) => !ids.includes(x)));
  });

  it("keeps the given tab active when it remains", () => {
    expect(closeTabs(five(), ["a", "b", "c", "d"], "e").activeTabId).toBe("e");
  });

  it("leaves one new empty note after the last tab closes", () => {
    const s = closeTabs(state([tab("a")], "a"), ["a"]);
    expect(s.tabs).toHaveLength(1);
    expect(s.tabs[0]).toMatchObject({ name: "Untitled.md", path: null, openedText: "" });
    expect(s.activeTabId).toBe(s.tabs[0].id);
  });

  it("lists exactly the dirty tabs of Close Others", () => {
    const s = state([tab("a"), tab("b", { openedText: "y" }), tab("c"), tab("d", { openedText: "z" })], "a");
    expect(dirtyTabsAmong(s, otherTabIds(s, "a")).map((t) => t.id)).toEqual(["b", "d"]);
  });
});

describe("reorder and pin", () => {
  const tabs = ["a", "b", "c"].map((id) => tab(id));
  it.each([
    ["a", "c", ["b", "c", "a"]],
    ["c", "a", ["c", "a", "b"]],
    ["a", "a", ["a", "b", "c"]],
    ["x", "a", ["a", "b", "c"]],
  ])("moving %s onto %s", (from, to, want) => {
    expect(reorderTab(tabs, from, to).map((t) => t.id)).toEqual(want);
  });

  it("pinning clears the provisional mark", () => {
    const t = togglePin([tab("a", { ephemeral: true })], "a")[0];
    expect(t.pinned).toBe(true);
    expect(t.ephemeral).toBeUndefined();
    expect(togglePin([t], "a")[0].pinned).toBe(false);
  });

  it("newTab gives distinct ids and an unmodified text", () => {
    const a = newTab("t");
    expect(a.id).not.toBe(newTab().id);
    expect(a.savedContent).toBe("t");
  });
});

describe("content history", () => {
  it("joins edits within 450 ms into one step and starts a new one after an undo", () => {
    let h = emptyHistory();
    h = recordContent(h, "v0", "v1", 1000)!;
    h = recordContent(h, "v1", "v2", 1100)!;
    expect(h.past).toEqual(["v0"]);
    h = recordContent(h, "v2", "v3", 1600)!;
    expect(h.past).toEqual(["v0", "v2"]);
    const u = undoContent(h, "v3")!;
    expect(u.text).toBe("v2");
    expect(u.history.future).toEqual(["v3"]);
    const r = redoContent(u.history, "v2")!;
    expect(r.text).toBe("v3");
    const after = recordContent(u.history, "v2", "w", 1601)!;
    expect(after.past).toEqual(["v0", "v2"]);
    expect(after.future).toEqual([]);
    expect(recordContent(h, "same", "same", 5000)).toBeNull();
    expect(undoContent(emptyHistory(), "x")).toBeNull();
  });

  it("keeps at most 200 steps", () => {
    let h = emptyHistory();
    for (let i = 0; i < 201; i++) h = recordContent(h, `v${i}`, `v${i + 1}`, i * 1000)!;
    expect(h.past).toHaveLength(200);
    expect(h.past[0]).toBe("v1");
  });
});

describe("SessionSaver", () => {
  const session = (n: number): Session => ({ ...sessionFromState(initialTabsState(), () => ""), untitledCounter: n });

  it("writes the last state once after the pause, and at once on flush", () => {
    vi.useFakeTimers();
    try {
      const write = vi.fn();
      const saver = new SessionSaver(write, 1500);
      saver.schedule(session(1));
      vi.advanceTimersByTime(1000);
      saver.schedule(session(2));
      vi.advanceTimersByTime(1499);
      expect(write).not.toHaveBeenCalled();
      vi.advanceTimersByTime(1);
      expect(write).toHaveBeenCalledTimes(1);
      expect(write.mock.calls[0][0].untitledCounter).toBe(2);
      saver.schedule(session(3));
      saver.flush();
      expect(write).toHaveBeenCalledTimes(2);
      saver.suspend();
      saver.schedule(session(4));
      saver.flush(session(5));
      vi.runAllTimers();
      expect(write).toHaveBeenCalledTimes(2);
    } finally {
      vi.useRealTimers();
    }
  });

  it("holds a write that falls due while the user types until the next change, and makes the session only when it writes it", () => {
    vi.useFakeTimers();
    try {
      const write = vi.fn();
      let typing = true;
      const saver = new SessionSaver(write, 1500, () => typing);
      const made = vi.fn(() => session(1));
      saver.schedule(made);
      vi.advanceTimersByTime(1500);
      expect(write).not.toHaveBeenCalled();
      expect(made).not.toHaveBeenCalled();
      // The pause in the typing schedules again.
      typing = false;
      saver.schedule(() => session(2));
      vi.advanceTimersByTime(1500);
      expect(write).toHaveBeenCalledTimes(1);
      expect(write.mock.calls[0][0].untitledCounter).toBe(2);
      expect(made).not.toHaveBeenCalled();
      // A close writes at once, typing or not.
      typing = true;
      saver.schedule(() => session(3));
      saver.flush();
      expect(write).toHaveBeenCalledTimes(2);
      expect(write.mock.calls[1][0].untitledCounter).toBe(3);
    } finally {
      vi.useRealTimers();
    }
  });

  it("tells a close whether the newest session reached the disk, and tries again after a failure", async () => {
    let full = true;
    const written: number[] = [];
    const saver = new SessionSaver(async (s) => {
      if (full) throw new Error("No space left on device (os error 28)");
      written.push(s.untitledCounter);
    }, 1500);
    expect(await saver.flush(session(1))).toBe(false);
    expect(saver.lastWriteFailed()).toBe(true);
    // Nothing newer to write: the failure still stands.
    expect(await saver.flush()).toBe(false);
    full = false;
    expect(await saver.flush(session(2))).toBe(true);
    expect(written).toEqual([2]);
    expect(await saver.flush()).toBe(true);
  });
});
