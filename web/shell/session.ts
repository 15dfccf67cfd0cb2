// The session: tabs (with unsaved text), sidebar folders and recent files kept
// across restarts. Reading, writing and the debounced writer; the tab rules
// themselves are in ./tabs.
import { cmd, isDesktopRuntime } from "../host";
import type { DocumentRecord } from "../files";
import { MAX_RECENT_FILES, SESSION_SAVE_DELAY_MS, type Tab, type TabsState, type Vault } from "./tabs";


/**
 * A tab as the session keeps it: the record with its text, not the facts taken
 * from the text. A tab whose text is its file's (`fromFile`) is kept without
 * text (both texts empty) and is read from its file again at restore; an
 * unsaved tab with a file keeps its text but not the saved text
 * (`savedFromFile`), which its file gives again.
 */
export type SessionTab = Omit<Tab, "openedText" | "dirty" | "plan"> & { content: string; fromFile?: true; savedFromFile?: true };

export type Session = {
  version: 2;
  tabs: SessionTab[];
  activeTabId: string | null;
  vaults: Vault[];
  activeVaultId: string | null;
  recentFiles: string[];
  untitledCounter: number;
};

// ---- Session record ----

function isRecord(v: unknown): v is Record<string, unknown> {
  return !!v && typeof v === "object" && !Array.isArray(v);
}

function isTabLike(v: unknown): v is SessionTab {
  return (
    isRecord(v) &&
    typeof v.id === "string" &&
    typeof v.name === "string" &&
    (v.path === null || typeof v.path === "string") &&
    typeof v.content === "string" &&
    typeof v.savedContent === "string"
  );
}

function isVaultLike(v: unknown): v is Vault {
  return isRecord(v) && typeof v.id === "string" && typeof v.path === "string" && typeof v.name === "string";
}

/**
 * Reads a stored session. Version 2 as stored; version 1 (or none) upgraded;
 * anything else null. Entries too damaged to show (a tab without text, a
 * folder without a path) are dropped instead of breaking the whole restore.
 */
export function parseSession(value: unknown): Session | null {
  if (!isRecord(value) || !Array.isArray(value.tabs)) return null;
  const version = value.version;
  const activeTabId = typeof value.activeTabId === "string" ? value.activeTabId : null;
  const tabs = value.tabs.filter(isTabLike);
  if (version === 2) {
    return {
      version: 2,
      tabs,
      activeTabId,
      vaults: Array.isArray(value.vaults) ? value.vaults.filter(isVaultLike) : [],
      activeVaultId: typeof value.activeVaultId === "string" ? value.activeVaultId : null,
      recentFiles: Array.isArray(value.recentFiles)
        ? value.recentFiles.filter((p): p is string => typeof p === "string")
        : [],
      untitledCounter:
        typeof value.untitledCounter === "number" && Number.isFinite(value.untitledCounter)
          ? value.untitledCounter
          : 1,
    };
  }
  if (version === 1 || version === undefined) {
    return {
      version: 2,
      tabs: tabs.map((t) => {
        const { vaultId: _drop, ...rest } = t;
        return rest;
      }),
      activeTabId,
      vaults: [],
      activeVaultId: null,
      recentFiles: [],
      untitledCounter: 1,
    };
  }
  return null;
}

export async function loadSession(): Promise<Session | null> {
  if (!isDesktopRuntime()) return null;
  try {
    const text = await cmd.loadSession();
    if (typeof text !== "string") return null;
    return parseSession(JSON.parse(text));
  } catch {
    return null;
  }
}

/** Writes the session; a failure (a full disk, say) is thrown to the caller. */
export async function writeSession(session: Session): Promise<void> {
  if (!isDesktopRuntime()) return;
  await cmd.saveSession({ payload: JSON.stringify(session) });
}

export async function saveSession(session: Session): Promise<void> {
  try {
    await writeSession(session);
  } catch {
    /* the next change tries again */
  }
}

/**
 * The session with the tabs kept without text read from their files again
 * (text, saved text and the file's stamps); a tab whose file cannot be read
 * is left out, and its name given to `failed`.
 */
export async function reopenFromFiles(
  session: Session | null,
  read: (path: string) => Promise<DocumentRecord>,
  failed: (name: string) => void = () => undefined,
): Promise<Session | null> {
  if (!session || !session.tabs.some((t) => t.fromFile || t.savedFromFile)) return session;
  const tabs = await Promise.all(
    session.tabs.map(async (t): Promise<SessionTab | null> => {
      if (t.savedFromFile) {
        // The unsaved text is the session's; the file's stamps stay the session's too, so a
        // change made to the file while the program was closed is still reported.
        try {
          if (!t.path) throw new Error("no file");
          const { savedFromFile: _s, ...rest } = t;
          return { ...rest, savedContent: (await read(t.path)).savedContent };
        } catch {
          return t;
        }
      }
      if (!t.fromFile) return t;
      const { fromFile: _f, ...rest } = t;
      try {
        if (!t.path) throw new Error("no file");
        const doc = await read(t.path);
        return { ...rest, content: doc.content, savedContent: doc.savedContent, diskMtime: doc.diskMtime ?? null, diskSize: doc.diskSize ?? null };
      } catch {
        failed(t.name);
        return null;
      }
    }),
  );
  return { ...session, tabs: tabs.filter((t): t is SessionTab => t !== null) };
}

/** Lays a stored session over the start state (Knowledge Base tabs of old versions dropped). */
export function restoreSession(start: TabsState, session: Session | null): TabsState {
  if (!session) return start;
  // A tab kept without its text that was not read back has no text to show: it is left out, never shown empty.
  const tabs = session.tabs.filter((t) => t.kb !== true && !t.fromFile);
  const next: TabsState = {
    ...start,
    vaults: session.vaults,
    activeVaultId: session.activeVaultId,
    recentFiles: session.recentFiles.slice(0, MAX_RECENT_FILES),
    untitledCounter: session.untitledCounter ?? 1,
  };
  if (tabs.length > 0) {
    // A saved text that could not be read again is unknown: the tab stays unsaved.
    next.tabs = tabs.map(({ content, fromFile: _f, savedFromFile, ...rest }) => ({
      ...rest,
      openedText: content,
      ...(savedFromFile ? { dirty: true } : {}),
    }));
    next.activeTabId = tabs.some((t) => t.id === session.activeTabId) ? session.activeTabId : tabs[0].id;
  }
  return next;
}

/**
 * The session of the state, each tab with its document's text (`textOf`).
 * With `fromFile`, a tab it names (a saved one with a file) is kept without its
 * text, which its file holds: a clean long note costs the session nothing;
 * and an unsaved tab with a file is kept without its saved text, the file's.
 */
export function sessionFromState(s: TabsState, textOf: (id: string) => string, fromFile?: (tab: Tab) => boolean): Session {
  return {
    version: 2,
    tabs: s.tabs.map((tab) => {
      const { openedText: _o, dirty: _d, plan: _p, ...rest } = tab;
      if (tab.path && fromFile) {
        if (fromFile(tab)) return { ...rest, content: "", savedContent: "", fromFile: true };
        return { ...rest, content: textOf(rest.id), savedContent: "", savedFromFile: true };
      }
      return { ...rest, content: textOf(rest.id) };
    }),
    activeTabId: s.activeTabId,
    vaults: s.vaults,
    activeVaultId: s.activeVaultId,
    recentFiles: s.recentFiles,
    untitledCounter: s.untitledCounter,
  };
}

/**
 * Writes the session a pause after the last change. It remembers whether the
 * last write failed, so a close can tell text kept nowhere from text kept in
 * the session; the next change or flush tries again. A session is given as a
 * function and made only when it is written, and a write that falls due while
 * `busy` says the user is typing waits for the next change (the pause in the
 * typing brings one): writing a long note's text costs far more than a key.
 */
export class SessionSaver {
  private timer: ReturnType<typeof setTimeout> | null = null;
  private latest: Session | (() => Session) | null = null;
  private suspended = false;
  private failed = false;

  constructor(
    private readonly write: (s: Session) => void | Promise<void> = writeSession,
    private readonly delayMs = SESSION_SAVE_DELAY_MS,
    private readonly busy: () => boolean = () => false,
  ) {}

  schedule(session: Session | (() => Session)): void {
    if (this.suspended) return;
    this.latest = session;
    if (this.timer) clearTimeout(this.timer);
    this.timer = setTimeout(() => {
      this.timer = null;
      if (!this.busy()) void this.writeLatest();
    }, this.delayMs);
  }

  /** Writes now; resolves true once the newest session is on disk, false when its write failed. */
  flush(session?: Session | (() => Session)): Promise<boolean> {
    if (session) this.latest = session;
    if (this.timer) {
      clearTimeout(this.timer);
      this.timer = null;
    }
    return this.suspended ? Promise.resolve(true) : this.writeLatest();
  }

  /** Whether the last write failed (and no later one succeeded). */
  lastWriteFailed(): boolean {
    return this.failed;
  }

  suspend(): void {
    this.suspended = true;
    if (this.timer) clearTimeout(this.timer);
    this.timer = null;
    this.latest = null;
  }

  private writeLatest(): Promise<boolean> {
    const s = this.latest;
    this.latest = null;
    if (!s) return Promise.resolve(!this.failed);
    const done = (ok: boolean) => {
      this.failed = !ok;
      return ok;
    };
    try {
      return Promise.resolve(this.write(typeof s === "function" ? s() : s)).then(
        () => done(true),
        () => done(false),
      );
    } catch {
      return Promise.resolve(done(false));
    }
  }
}
