// Tabs, sidebar folders and recent files: pure functions over plain records;
// the shell holds the state and applies them. The session that keeps them
// across restarts is in ./session.
import type { DocumentRecord } from "../files";
import { normalizeNewlines, UNTITLED_NAME } from "../files";
import { pathKey, samePath } from "../common/paths";

export type HtmlView = "preview" | "source" | "split";
export type PlanViewMode = "plan" | "source";

export type Tab = {
  id: string;
  name: string;
  path: string | null;
  /**
   * The text the tab was opened, restored or last given from outside with: its
   * document starts from it. The current text is the document's
   * (`documents.text(id)`); nothing keeps this one in step with typing.
   */
  openedText: string;
  savedContent: string;
  /** Whether the document's text differs from the file's; absent, the opened text tells. */
  dirty?: boolean;
  /** Whether the document's text holds a plan block, taken with `dirty`; absent, the opened text tells. */
  plan?: boolean;
  vaultId?: string;
  language?: string;
  htmlView?: HtmlView;
  planView?: PlanViewMode;
  pinned?: boolean;
  ephemeral?: boolean;
  diskMtime?: number | null;
  diskSize?: number | null;
  extReload?: number;
  kb?: boolean;
};

export type Vault = {
  id: string;
  name: string;
  path: string;
  colorHue: number;
  addedAt: number;
  kind?: "ios-bookmark";
  bookmarkId?: string;
};

export const NEW_FILE_TYPES: readonly { ext: string; label: string }[] = [
  { ext: "md", label: "Markdown (.md)" },
  { ext: "txt", label: "Plain Text (.txt)" },
  { ext: "json", label: "JSON (.json)" },
  { ext: "js", label: "JavaScript (.js)" },
  { ext: "ts", label: "TypeScript (.ts)" },
  { ext: "py", label: "Python (.py)" },
  { ext: "html", label: "HTML (.html)" },
  { ext: "css", label: "CSS (.css)" },
  { ext: "yml", label: "YAML (.yml)" },
  { ext: "sh", label: "Shell (.sh)" },
];

export const MAX_RECENT_FILES = 10;
export const SESSION_SAVE_DELAY_MS = 1500;

export function newTabId(): string {
  const c = (globalThis as { crypto?: { randomUUID?: () => string } }).crypto;
  if (c && typeof c.randomUUID === "function") return c.randomUUID();
  return `tab-${Date.now()}-${Math.random()}`;
}

export function newTab(text = "", name = UNTITLED_NAME, path: string | null = null): Tab {
  return { id: newTabId(), name, path, openedText: text, savedContent: text };
}

export function isDirty(tab: Pick<Tab, "openedText" | "savedContent" | "dirty">): boolean {
  return tab.dirty ?? tab.openedText !== tab.savedContent;
}

/** The record's facts about a text now in its document: whether it is unsaved, whether it holds a plan. */
export function withTextFacts(tab: Tab, text: string, plan: (text: string) => boolean): Tab {
  return withFacts(tab, text !== tab.savedContent, plan(text));
}

/** The record with the given facts; the same record when they are the ones it has. */
export function withFacts(tab: Tab, dirty: boolean, plan: boolean): Tab {
  return tab.dirty === dirty && tab.plan === plan ? tab : { ...tab, dirty, plan };
}

// ---- Folders ----

const HUES = [10, 30, 50, 90, 140, 175, 200, 230, 270, 310, 340];

export function vaultHue(path: string): number {
  let hash = 0;
  for (let i = 0; i < path.length; i++) hash = (Math.imul(hash, 31) + path.charCodeAt(i)) | 0;
  return HUES[Math.abs(hash % 11)];
}

export function vaultColor(hue: number): string {
  return `hsl(${hue}, 65%, 50%)`;
}

/**
 * A folder's id: its path with "\" as "/". Letter case is kept: on this
 * system /n/Notes and /n/notes are two folders.
 */
export function vaultIdForPath(path: string): string {
  return pathKey(path);
}

export function vaultNameForPath(path: string): string {
  const trimmed = path.replace(/[/\\]+$/, "");
  const i = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  const name = i < 0 ? trimmed : trimmed.slice(i + 1);
  return name || path;
}

export function makeVault(path: string, now = Date.now()): Vault {
  return { id: vaultIdForPath(path), name: vaultNameForPath(path), path, colorHue: vaultHue(path), addedAt: now };
}

function folderKey(path: string): string {
  return pathKey(path).replace(/\/+$/, "");
}

/** The sidebar folder that holds the path (the deepest one), or null. */
export function vaultForPath(path: string | null | undefined, vaults: readonly Vault[]): Vault | null {
  if (!path) return null;
  const p = folderKey(path);
  let best: Vault | null = null;
  let bestLen = -1;
  for (const v of vaults) {
    const f = folderKey(v.path);
    if (p === f || p.startsWith(f + "/")) {
      if (f.length > bestLen) {
        best = v;
        bestLen = f.length;
      }
    }
  }
  return best;
}

/** The tab with its folder mark brought up to date. */
export function assignVault(tab: Tab, vaults: readonly Vault[]): Tab {
  const v = tab.path ? vaultForPath(tab.path, vaults) : null;
  if (v) return tab.vaultId === v.id ? tab : { ...tab, vaultId: v.id };
  if (tab.vaultId === undefined) return tab;
  const { vaultId: _drop, ...rest } = tab;
  return rest;
}

export function tabTooltip(tab: Tab, vaults: readonly Vault[]): string {
  if (!tab.path) return "Untitled buffer";
  const v = tab.vaultId ? vaults.find((x) => x.id === tab.vaultId) : undefined;
  if (!v) return tab.path;
  const p = pathKey(tab.path);
  const f = folderKey(v.path);
  if (p.startsWith(f + "/")) return `${v.name}/${p.slice(f.length + 1)}`;
  return tab.path;
}

export function addRecentFile(recent: readonly string[], path: string): string[] {
  return [path, ...recent.filter((p) => !samePath(p, path))].slice(0, MAX_RECENT_FILES);
}

// ---- Tab state ----

export type TabsState = {
  tabs: Tab[];
  activeTabId: string | null;
  vaults: Vault[];
  activeVaultId: string | null;
  recentFiles: string[];
  untitledCounter: number;
};

/** The shell's start: one empty note. */
export function initialTabsState(): TabsState {
  const tab = newTab();
  return { tabs: [tab], activeTabId: tab.id, vaults: [], activeVaultId: null, recentFiles: [], untitledCounter: 1 };
}

/** The tab that counts as active: the named one, else the first. */
export function activeTab(s: Pick<TabsState, "tabs" | "activeTabId">): Tab | null {
  return s.tabs.find((t) => t.id === s.activeTabId) ?? s.tabs[0] ?? null;
}

/** Name of a new file: the base name (default "new-" + counter) and the extension. */
export function newFileName(counter: number, ext = "md", baseName?: string): string {
  return `${baseName ?? `new-${counter}`}.${ext}`;
}

/** Adds and activates a new tab; the counter goes up by one. */
export function addNewTab(s: TabsState, ext = "md", text = "", baseName?: string): { state: TabsState; tab: Tab } {
  const tab = newTab(text, newFileName(s.untitledCounter, ext, baseName));
  return {
    tab,
    state: { ...s, tabs: [...s.tabs, tab], activeTabId: tab.id, untitledCounter: s.untitledCounter + 1 },
  };
}

export type ExternalChange = {
  tabId: string;
  kind: "modified" | "deleted";
  mtime?: number | null;
  size?: number | null;
};

export type OpenInTabResult = {
  state: TabsState;
  tab: Tab;
  reused: boolean;
  /** A status message to show, if any ("Opened " + name is left to the caller for a new tab). */
  status: string | null;
  /** Set when the file changed on disk while the open tab has unsaved text. */
  externalChange: ExternalChange | null;
};

/**
 * Shows a document: reuses the tab of the same file (paths exact, "/" and
 * "\" alike), reloading it when it is clean and the file changed; otherwise
 * a new tab at the end. Either way the path goes first in the recent files.
 */
export function openDocumentInTab(
  s: TabsState,
  doc: DocumentRecord,
  pendingChangeFor: (tabId: string) => boolean = () => false,
): OpenInTabResult {
  const existing = doc.path ? s.tabs.find((t) => samePath(t.path, doc.path)) : undefined;
  if (existing && doc.path) {
    const recentFiles = addRecentFile(s.recentFiles, doc.path);
    let tab = existing;
    let status: string;
    let externalChange: ExternalChange | null = null;
    if (normalizeNewlines(doc.savedContent) !== normalizeNewlines(existing.savedContent)) {
      if (isDirty(existing)) {
        if (!pendingChangeFor(existing.id)) {
          externalChange = { tabId: existing.id, kind: "modified", mtime: doc.diskMtime ?? null, size: doc.diskSize ?? null };
        }
        status = `${existing.name} was changed both on disk and in the editor`;
      } else {
        const { dirty: _d, plan: _p, ...rest } = existing;
        tab = {
          ...rest,
          openedText: doc.content,
          savedContent: doc.savedContent,
          diskMtime: doc.diskMtime ?? null,
          diskSize: doc.diskSize ?? null,
          extReload: (existing.extReload ?? 0) + 1,
        };
        status = `Reloaded ${existing.name} from disk`;
      }
    } else {
      status = `${existing.name} is already open${isDirty(existing) ? " (with unsaved changes)" : ""}`;
      if (
        (doc.diskMtime !== undefined && doc.diskMtime !== existing.diskMtime) ||
        (doc.diskSize !== undefined && doc.diskSize !== existing.diskSize)
      ) {
        tab = { ...existing, diskMtime: doc.diskMtime ?? null, diskSize: doc.diskSize ?? null };
      }
    }
    const tabs = tab === existing ? s.tabs : s.tabs.map((t) => (t.id === tab.id ? tab : t));
    return { state: { ...s, tabs, activeTabId: tab.id, recentFiles }, tab, reused: true, status, externalChange };
  }
  const tab = assignVault(
    {
      id: newTabId(),
      name: doc.name,
      path: doc.path,
      openedText: doc.content,
      savedContent: doc.savedContent,
      diskMtime: doc.diskMtime ?? null,
      diskSize: doc.diskSize ?? null,
    },
    s.vaults,
  );
  const recentFiles = doc.path ? addRecentFile(s.recentFiles, doc.path) : s.recentFiles;
  return {
    state: { ...s, tabs: [...s.tabs, tab], activeTabId: tab.id, recentFiles },
    tab,
    reused: false,
    status: null,
    externalChange: null,
  };
}

/**
 * Closes tabs. The remaining tabs keep their order; none left gives one new
 * empty note. A closed active tab hands over to `keepActiveId` when given and
 * open, else to the tab now at the first closed tab's position (or the last).
 */
export function closeTabs(s: TabsState, ids: readonly string[], keepActiveId?: string | null): TabsState {
  if (ids.length === 0) return s;
  const closing = new Set(ids);
  const firstClosedIndex = s.tabs.findIndex((t) => closing.has(t.id));
  const tabs = s.tabs.filter((t) => !closing.has(t.id));
  if (tabs.length === 0) {
    const tab = newTab();
    return { ...s, tabs: [tab], activeTabId: tab.id };
  }
  const active = activeTab(s);
  if (active && !closing.has(active.id)) return { ...s, tabs, activeTabId: active.id };
  let nextActive: string;
  if (keepActiveId && tabs.some((t) => t.id === keepActiveId)) nextActive = keepActiveId;
  else {
    const at = firstClosedIndex < 0 ? tabs.length - 1 : Math.min(firstClosedIndex, tabs.length - 1);
    nextActive = tabs[at].id;
  }
  return { ...s, tabs, activeTabId: nextActive };
}

/**
 * Removes the tab when it is an empty note that was never saved nor typed in
 * and another tab is left to show.
 */
/**
 * A file opened at start after the user chose another tab: the user's tab
 * keeps the front, and a tab the start-up made new stands just before it.
 */
export function keepUserFront(s: TabsState, openedId: string, userId: string, isNew: boolean): TabsState {
  const at = s.tabs.findIndex((t) => t.id === userId);
  if (openedId === userId || at < 0) return s;
  let tabs = s.tabs;
  const from = tabs.findIndex((t) => t.id === openedId);
  if (isNew && from > at) {
    tabs = tabs.filter((t) => t.id !== openedId);
    tabs.splice(at, 0, s.tabs[from]);
  }
  return { ...s, tabs, activeTabId: userId };
}

export function dropBlankTab(s: TabsState, id: string): TabsState {
  const tab = s.tabs.find((t) => t.id === id);
  if (!tab || tab.path !== null || isDirty(tab) || tab.openedText !== "" || tab.savedContent !== "" || s.tabs.length < 2) return s;
  return closeTabs(s, [id]);
}

/** Ids of the tabs "Close Others" closes. */
export function otherTabIds(s: Pick<TabsState, "tabs">, id: string): string[] {
  return s.tabs.filter((t) => t.id !== id).map((t) => t.id);
}

/** Ids of the tabs "Close to the Right" closes. */
export function tabIdsToRight(s: Pick<TabsState, "tabs">, id: string): string[] {
  const i = s.tabs.findIndex((t) => t.id === id);
  return i < 0 ? [] : s.tabs.slice(i + 1).map((t) => t.id);
}

/** The dirty tabs among those being closed, in bar order (what the confirmation lists). */
export function dirtyTabsAmong(s: Pick<TabsState, "tabs">, ids: readonly string[]): Tab[] {
  const set = new Set(ids);
  return s.tabs.filter((t) => set.has(t.id) && isDirty(t));
}

export function reorderTab(tabs: readonly Tab[], draggedId: string, targetId: string): Tab[] {
  if (draggedId === targetId) return [...tabs];
  const from = tabs.findIndex((t) => t.id === draggedId);
  const to = tabs.findIndex((t) => t.id === targetId);
  if (from < 0 || to < 0) return [...tabs];
  const next = [...tabs];
  const [moved] = next.splice(from, 1);
  next.splice(to, 0, moved);
  return next;
}

export function togglePin(tabs: readonly Tab[], id: string): Tab[] {
  return tabs.map((t) => {
    if (t.id !== id) return t;
    const { ephemeral: _drop, ...rest } = t;
    return { ...rest, pinned: !t.pinned };
  });
}

/** The confirmation's wording for the dirty tabs of a close. */
export function closeConfirmText(dirty: readonly Tab[]): { title: string; lead: string; names: string[] } {
  if (dirty.length === 1) {
    return {
      title: "Unsaved changes",
      lead: `${dirty[0].name} has unsaved changes. Do you want to save before closing?`,
      names: [dirty[0].name],
    };
  }
  return {
    title: "Unsaved changes",
    lead: `The following ${dirty.length} files have unsaved changes:`,
    names: dirty.map((t) => t.name),
  };
}

export function savedAndClosedStatus(saved: readonly Tab[]): string {
  return saved.length === 1 ? `Saved and closed ${saved[0].name}` : `Saved and closed ${saved.length} files`;
}

// ---- Content history of views that edit a tab outside the text editor ----

export type TabHistory = { past: string[]; future: string[]; at: number };

export const HISTORY_LIMIT = 200;
export const HISTORY_STEP_MS = 450;

export function emptyHistory(): TabHistory {
  return { past: [], future: [], at: 0 };
}

/**
 * Records a new text. Edits within 450 ms of the moment the current step
 * began join that step. Returns null when nothing changes.
 */
export function recordContent(h: TabHistory, current: string, next: string, now: number): TabHistory | null {
  if (current === next) return null;
  if (h.past.length === 0 || now - h.at > HISTORY_STEP_MS) {
    const past = [...h.past, current];
    if (past.length > HISTORY_LIMIT) past.splice(0, past.length - HISTORY_LIMIT);
    return { past, future: [], at: now };
  }
  return { ...h, future: [] };
}

export function undoContent(h: TabHistory, current: string): { history: TabHistory; text: string } | null {
  if (h.past.length === 0) return null;
  const past = h.past.slice(0, -1);
  const text = h.past[h.past.length - 1];
  return { history: { past, future: [...h.future, current], at: 0 }, text };
}

export function redoContent(h: TabHistory, current: string): { history: TabHistory; text: string } | null {
  if (h.future.length === 0) return null;
  const future = h.future.slice(0, -1);
  const text = h.future[h.future.length - 1];
  return { history: { past: [...h.past, current], future, at: 0 }, text };
}
