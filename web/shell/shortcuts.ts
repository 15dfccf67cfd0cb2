// Window-wide keys of the desktop shell. The rules are pure (decideShortcut) so
// they can be checked against any keyboard layout; installShellKeys wires them to
// the window and to the shell's current actions.

/** The parts of a key event the rules look at. */
export interface KeyInput {
  key: string;
  code: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
  altKey: boolean;
}

/** What the shell knows at the moment of the key press. */
export interface KeyContext {
  viewerOpen: boolean;
  floatingOutlineOpen: boolean;
  focusMode: boolean;
  /** The key was pressed inside an editor (so undo belongs to it). */
  inEditor: boolean;
  /** The focus is in a table cell of the live preview. */
  inTableCell: boolean;
  /** The active tab shows as a plan. */
  activeIsPlan: boolean;
  /** A dialog, prompt or menu is open: Escape belongs to it. */
  overlayOpen?: boolean;
  /** The key was pressed where text can be selected: a field, the editor or a cell. */
  inTextField?: boolean;
}

export type ShortcutAction =
  | "toggleFullscreen"
  | "closeFloatingOutline"
  | "leaveFocusMode"
  | "toggleOutline"
  | "toggleSidebar"
  | "toggleFocusMode"
  | "generateToken"
  | "beautify"
  | "openSearch"
  | "newTab"
  | "closeActiveTab"
  | "save"
  | "saveAs"
  | "open"
  | "tableBold"
  | "tableItalic"
  | "recentFiles"
  | "nextTab"
  | "previousTab"
  | "planUndo"
  | "planRedo"
  | "editorUndo"
  | "editorRedo";

export interface ShortcutDecision {
  action: ShortcutAction | null;
  /** Prevent the browser's default (and the editor's own binding). */
  prevent: boolean;
  /** Also stop the event from reaching the editor. */
  stop: boolean;
}

const LEAVE: ShortcutDecision = { action: null, prevent: false, stop: false };

function act(action: ShortcutAction | null, stop = false): ShortcutDecision {
  return { action, prevent: true, stop };
}

const LATIN_KEY = /^[a-z0-9]$/;

/**
 * Whether the event is the key `k` (a lower-case letter or digit). A layout that
 * types a Latin letter or digit on the key is taken at its word; any other key
 * text (Thai, Cyrillic, a shifted symbol) falls back to the physical key, so
 * Ctrl and the key labelled S saves on every layout, while on a layout that
 * moves Latin letters around the shortcut follows the letter printed on the key.
 */
export function keyIs(e: Pick<KeyInput, "key" | "code">, k: string): boolean {
  const key = (e.key ?? "").toLowerCase();
  if (key === k) return true;
  if (LATIN_KEY.test(key)) return false;
  const code = e.code ?? "";
  if (/^Key[A-Z]$/.test(code)) return code.slice(3).toLowerCase() === k;
  if (/^Digit[0-9]$/.test(code)) return code.slice(5) === k;
  return code.toLowerCase() === k;
}

/** The first rule that applies, top to bottom. */
export function decideShortcut(e: KeyInput, c: KeyContext): ShortcutDecision {
  // Select all outside text would highlight every label of the window.
  if ((e.ctrlKey || e.metaKey) && !e.shiftKey && !e.altKey && keyIs(e, "a") && !c.inTextField)
    return { action: null, prevent: true, stop: false };
  if (c.viewerOpen) return LEAVE;
  if (e.key === "F11") return act("toggleFullscreen");
  if (e.key === "Escape") {
    if (c.overlayOpen) return LEAVE;
    if (c.floatingOutlineOpen) return act("closeFloatingOutline");
    if (c.focusMode) return act("leaveFocusMode");
    return LEAVE;
  }
  const ctrl = e.ctrlKey || e.metaKey;
  if (ctrl && e.shiftKey) {
    if (keyIs(e, "i")) return act("toggleOutline");
    if (keyIs(e, "e")) return act("toggleSidebar");
    if (keyIs(e, "f")) return act("toggleFocusMode");
    if (keyIs(e, "g")) return act("generateToken");
  }
  if (!ctrl) {
    if (e.altKey && e.shiftKey && keyIs(e, "f")) return act("beautify");
    return LEAVE;
  }
  if (keyIs(e, "f") && !e.shiftKey) return act("openSearch");
  if (keyIs(e, "t")) return act("newTab");
  if (keyIs(e, "w")) return act("closeActiveTab");
  if (keyIs(e, "s")) return act(e.shiftKey ? "saveAs" : "save", true);
  if (keyIs(e, "o")) return act("open");
  if ((keyIs(e, "b") || keyIs(e, "i")) && !e.shiftKey) {
    if (!c.inTableCell) return LEAVE;
    return act(keyIs(e, "b") ? "tableBold" : "tableItalic");
  }
  if (keyIs(e, "r")) return act("recentFiles");
  if (isTabKey(e)) return act(e.shiftKey ? "previousTab" : "nextTab");
  const undo = keyIs(e, "z") && !e.shiftKey;
  const redo = keyIs(e, "y") || (keyIs(e, "z") && e.shiftKey);
  if (undo || redo) {
    if (c.activeIsPlan) return act(undo ? "planUndo" : "planRedo");
    if (c.inEditor) return LEAVE;
    return act(undo ? "editorUndo" : "editorRedo");
  }
  return LEAVE;
}

/**
 * The Tab key itself (not a letter typed on the Tab key's place). WebKitGTK
 * gives Shift+Tab, which the system reports as a key of its own, no name.
 */
function isTabKey(e: KeyInput): boolean {
  return e.key === "Tab" || (e.key === "Unidentified" && e.code === "Tab");
}

/** The next tab id when cycling with Ctrl+Tab, wrapping at both ends; null with fewer than two tabs. */
export function cycleTab(ids: readonly string[], activeId: string | null, step: 1 | -1): string | null {
  if (ids.length < 2) return null;
  const at = activeId === null ? -1 : ids.indexOf(activeId);
  const from = at < 0 ? 0 : at;
  return ids[(from + step + ids.length) % ids.length];
}

/** Whether an element lies inside an editor, where undo and redo belong to the editor. */
export function isInsideEditor(target: EventTarget | null): boolean {
  const el = target as Element | null;
  return !!el && typeof el.closest === "function" && !!el.closest(".cm-editor, .editor-host, .editor-surface");
}

function isInTextField(target: EventTarget | null): boolean {
  const el = target as HTMLElement | null;
  if (!el || typeof el.closest !== "function") return false;
  return el.isContentEditable || !!el.closest("input, textarea, select, [contenteditable]") || isInsideEditor(el);
}

function isInTableCell(target: EventTarget | null): boolean {
  const el = target as Element | null;
  return !!el && typeof el.closest === "function" && !!el.closest(".cm-md-tablecell");
}

/**
 * The shell's current actions and state, read at every key press (the shell
 * refreshes the table on each render, so keys never act on stale tabs). Entries
 * of views that are not part of the window yet are optional; their keys then
 * pass through untouched.
 */
export interface ShellKeyTable {
  focusMode: boolean;
  tabIds: readonly string[];
  activeTabId: string | null;
  activeIsPlan: boolean;
  handleNew(): void;
  handleCloseTab(id: string): void;
  handleSave(): void;
  handleSaveAs(): void;
  handleOpen(): void;
  setActiveTabId(id: string): void;
  toggleSidebar(): void;
  toggleFocusMode(): void;
  toggleFullscreen(): void;
  openRecentFiles(): void;
  editorUndo(): void;
  editorRedo(): void;
  setStatus(text: string): void;
  isViewerOpen?(): boolean;
  /** A dialog over the window (settings, About) has the keyboard. */
  isModalOpen?(): boolean;
  isFloatingOutlineOpen?(): boolean;
  closeFloatingOutline?(): void;
  toggleOutline?(): void;
  generateToken?(): void;
  handleBeautify?(): void;
  openSearch?(): void;
  applyTableCellFormat?(format: "bold" | "italic"): void;
  planUndo?(): void;
  planRedo?(): void;
}

function runAction(action: ShortcutAction, t: ShellKeyTable): boolean {
  switch (action) {
    case "toggleFullscreen":
      t.toggleFullscreen();
      return true;
    case "closeFloatingOutline":
      return call(t.closeFloatingOutline);
    case "leaveFocusMode":
    case "toggleFocusMode":
      t.toggleFocusMode();
      return true;
    case "toggleOutline":
      return call(t.toggleOutline);
    case "toggleSidebar":
      t.toggleSidebar();
      return true;
    case "generateToken":
      return call(t.generateToken);
    case "beautify":
      return call(t.handleBeautify);
    case "openSearch":
      return call(t.openSearch);
    case "newTab":
      t.handleNew();
      return true;
    case "closeActiveTab":
      if (t.activeTabId !== null) t.handleCloseTab(t.activeTabId);
      return true;
    case "save":
      t.handleSave();
      return true;
    case "saveAs":
      t.handleSaveAs();
      return true;
    case "open":
      t.handleOpen();
      return true;
    case "tableBold":
      return call(t.applyTableCellFormat && (() => t.applyTableCellFormat!("bold")));
    case "tableItalic":
      return call(t.applyTableCellFormat && (() => t.applyTableCellFormat!("italic")));
    case "recentFiles":
      t.openRecentFiles();
      return true;
    case "nextTab":
    case "previousTab": {
      const next = cycleTab(t.tabIds, t.activeTabId, action === "nextTab" ? 1 : -1);
      if (next !== null) t.setActiveTabId(next);
      return true;
    }
    case "planUndo":
      return call(t.planUndo);
    case "planRedo":
      return call(t.planRedo);
    case "editorUndo":
      t.editorUndo();
      return true;
    case "editorRedo":
      t.editorRedo();
      return true;
  }
}

// Dialogs, prompts and menus of every area carry these roles; one Escape closes them and nothing else.
function isOverlayOpen(doc: Document | undefined): boolean {
  if (!doc) return false;
  return doc.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"]') !== null;
}

function call(fn: (() => void) | undefined): boolean {
  if (!fn) return false;
  fn();
  return true;
}

/** Installs the window's key handler and the three page events; returns the removal. */
export function installShellKeys(win: Window, table: () => ShellKeyTable): () => void {
  const onKey = (event: KeyboardEvent) => {
    const t = table();
    const decision = decideShortcut(event, {
      // A modal dialog takes every key, as the viewer does.
      viewerOpen: (t.isViewerOpen?.() ?? false) || (t.isModalOpen?.() ?? false),
      floatingOutlineOpen: t.isFloatingOutlineOpen?.() ?? false,
      focusMode: t.focusMode,
      inEditor: isInsideEditor(event.target),
      inTableCell: isInTableCell(event.target),
      activeIsPlan: t.activeIsPlan,
      overlayOpen: isOverlayOpen(win.document as Document | undefined),
      inTextField: isInTextField(event.target),
    });
    if (!decision.action) {
      if (decision.prevent) event.preventDefault();
      return;
    }
    // A view that is not part of the window yet leaves its key to the page.
    const probe = (fn: unknown) => typeof fn === "function";
    const available: Partial<Record<ShortcutAction, boolean>> = {
      closeFloatingOutline: probe(t.closeFloatingOutline),
      toggleOutline: probe(t.toggleOutline),
      generateToken: probe(t.generateToken),
      beautify: probe(t.handleBeautify),
      openSearch: probe(t.openSearch),
      tableBold: probe(t.applyTableCellFormat),
      tableItalic: probe(t.applyTableCellFormat),
      planUndo: probe(t.planUndo),
      planRedo: probe(t.planRedo),
    };
    if (available[decision.action] === false) return;
    if (decision.prevent) event.preventDefault();
    if (decision.stop) event.stopPropagation();
    runAction(decision.action, t);
  };
  const onSave = (e: Event) => {
    const shift = !!(e as CustomEvent<{ shift?: boolean }>).detail?.shift;
    const t = table();
    if (shift) t.handleSaveAs();
    else t.handleSave();
  };
  const onFind = () => table().openSearch?.();
  const onZoom = (e: Event) => {
    const percent = (e as CustomEvent<{ percent?: unknown }>).detail?.percent;
    if (typeof percent === "number" && Number.isFinite(percent)) table().setStatus(`Editor zoom ${percent}%`);
  };
  win.addEventListener("keydown", onKey, { capture: true });
  win.addEventListener("zudoze-save", onSave);
  win.addEventListener("zudoze-find", onFind);
  win.addEventListener("zudoze-zoom", onZoom);
  return () => {
    win.removeEventListener("keydown", onKey, { capture: true });
    win.removeEventListener("zudoze-save", onSave);
    win.removeEventListener("zudoze-find", onFind);
    win.removeEventListener("zudoze-zoom", onZoom);
  };
}
