import { describe, expect, it, vi } from "vitest";
import {
  cycleTab,
  decideShortcut,
  installShellKeys,
  keyIs,
  type KeyContext,
  type KeyInput,
  type ShellKeyTable,
} from "./shortcuts";

function key(spec: string, code = ""): KeyInput {
  // "Ctrl+Shift+s" style: modifiers then the key text.
  const parts = spec.split("+");
  const k = parts.pop()!;
  return {
    key: k,
    code,
    ctrlKey: parts.includes("Ctrl"),
    metaKey: parts.includes("Meta"),
    shiftKey: parts.includes("Shift"),
    altKey: parts.includes("Alt"),
  };
}

const base: KeyContext = {
  viewerOpen: false,
  floatingOutlineOpen: false,
  focusMode: false,
  inEditor: false,
  inTableCell: false,
  activeIsPlan: false,
};

describe("keyIs", () => {
  it.each([
    ["s", "KeyS", "s", true],
    ["S", "KeyS", "s", true],
    ["ห", "KeyS", "s", true], // Thai layout: the key labelled S
    ["ы", "KeyS", "s", true], // Russian layout
    ["!", "Digit1", "1", true], // a shifted digit
    ["o", "KeyS", "s", false], // a layout that types o there: the letter wins
    ["o", "KeyS", "o", true],
    ["x", "KeyX", "s", false],
    ["Tab", "Tab", "tab", true],
    ["ห", "KeyA", "s", false],
  ])("key %j code %j is %j: %j", (k, code, want, expected) => {
    expect(keyIs({ key: k, code }, want)).toBe(expected);
  });
});

describe("decideShortcut", () => {
  it.each<[string, KeyInput, Partial<KeyContext>, string | null, boolean, boolean?]>([
    // [name, key, context, action, prevented, stopped]
    ["viewer open swallows nothing", key("Ctrl+s", "KeyS"), { viewerOpen: true }, null, false],
    ["viewer open leaves F11", key("F11"), { viewerOpen: true }, null, false],
    ["viewer open leaves Escape", key("Escape"), { viewerOpen: true, focusMode: true }, null, false],
    ["F11 with any modifier", key("Ctrl+Shift+F11"), {}, "toggleFullscreen", true],
    ["Escape closes a floating outline first", key("Escape"), { floatingOutlineOpen: true, focusMode: true }, "closeFloatingOutline", true],
    ["Escape then leaves focus mode", key("Escape"), { focusMode: true }, "leaveFocusMode", true],
    ["Escape otherwise passes", key("Escape"), {}, null, false],
    ["Escape with a dialog or menu open is the dialog's alone", key("Escape"), { overlayOpen: true, focusMode: true, floatingOutlineOpen: true }, null, false],
    ["Ctrl+Shift+I outline", key("Ctrl+Shift+I", "KeyI"), {}, "toggleOutline", true],
    ["Ctrl+Shift+E sidebar", key("Ctrl+Shift+E", "KeyE"), {}, "toggleSidebar", true],
    ["Ctrl+Shift+F focus mode", key("Ctrl+Shift+F", "KeyF"), {}, "toggleFocusMode", true],
    ["Ctrl+Shift+G token", key("Ctrl+Shift+G", "KeyG"), {}, "generateToken", true],
    ["Alt+Shift+F beautify", key("Alt+Shift+F", "KeyF"), {}, "beautify", true],
    ["Ctrl+Alt+Shift+F is focus mode, not beautify", key("Ctrl+Alt+Shift+F", "KeyF"), {}, "toggleFocusMode", true],
    ["plain letters pass", key("a", "KeyA"), {}, null, false],
    ["Alt+F passes", key("Alt+f", "KeyF"), {}, null, false],
    ["Ctrl+F find", key("Ctrl+f", "KeyF"), {}, "openSearch", true],
    ["Meta+F find", key("Meta+f", "KeyF"), {}, "openSearch", true],
    ["Ctrl+T new", key("Ctrl+t", "KeyT"), {}, "newTab", true],
    ["Ctrl+Shift+T new too", key("Ctrl+Shift+T", "KeyT"), {}, "newTab", true],
    ["Ctrl+W close", key("Ctrl+w", "KeyW"), {}, "closeActiveTab", true],
    ["Ctrl+S saves and stops", key("Ctrl+s", "KeyS"), {}, "save", true, true],
    ["Ctrl+Shift+S save as", key("Ctrl+Shift+S", "KeyS"), {}, "saveAs", true, true],
    ["Thai Ctrl+S saves", key("Ctrl+ห", "KeyS"), {}, "save", true, true],
    ["Ctrl+S with Alt still saves", key("Ctrl+Alt+s", "KeyS"), {}, "save", true, true],
    ["Ctrl+O open", key("Ctrl+o", "KeyO"), {}, "open", true],
    ["Ctrl+B outside a table cell passes", key("Ctrl+b", "KeyB"), {}, null, false],
    ["Ctrl+B in a table cell", key("Ctrl+b", "KeyB"), { inTableCell: true }, "tableBold", true],
    ["Ctrl+I in a table cell", key("Ctrl+i", "KeyI"), { inTableCell: true }, "tableItalic", true],
    ["Ctrl+R recent files", key("Ctrl+r", "KeyR"), {}, "recentFiles", true],
    ["Ctrl+Tab next", key("Ctrl+Tab", "Tab"), {}, "nextTab", true],
    ["Ctrl+Shift+Tab previous", key("Ctrl+Shift+Tab", "Tab"), {}, "previousTab", true],
    // WebKitGTK names Shift+Tab (the ISO_Left_Tab key) "Unidentified".
    ["Ctrl+Shift+Tab previous when the key has no name", key("Ctrl+Shift+Unidentified", "Tab"), {}, "previousTab", true],
    ["a nameless key elsewhere passes", key("Ctrl+Unidentified", "KeyQ"), {}, null, false],
    ["Ctrl+Z in an editor is the editor's", key("Ctrl+z", "KeyZ"), { inEditor: true }, null, false],
    ["Ctrl+Z outside undoes the visible editor", key("Ctrl+z", "KeyZ"), {}, "editorUndo", true],
    ["Ctrl+Z on a plan undoes the plan anywhere", key("Ctrl+z", "KeyZ"), { activeIsPlan: true, inEditor: true }, "planUndo", true],
    ["Ctrl+Y outside redoes", key("Ctrl+y", "KeyY"), {}, "editorRedo", true],
    ["Ctrl+Shift+Z redoes", key("Ctrl+Shift+Z", "KeyZ"), {}, "editorRedo", true],
    ["Ctrl+Shift+Z on a plan", key("Ctrl+Shift+Z", "KeyZ"), { activeIsPlan: true }, "planRedo", true],
    ["other Ctrl keys pass", key("Ctrl+k", "KeyK"), {}, null, false],
    ["Ctrl+A outside text selects nothing", key("Ctrl+a", "KeyA"), {}, null, true],
    ["Ctrl+A with a dialog open selects nothing either", key("Ctrl+a", "KeyA"), { viewerOpen: true }, null, true],
    ["Ctrl+A in a field or the editor is theirs", key("Ctrl+a", "KeyA"), { inTextField: true }, null, false],
  ])("%s", (_name, input, ctx, action, prevented, stopped = false) => {
    const d = decideShortcut(input, { ...base, ...ctx });
    expect(d.action).toBe(action);
    expect(d.prevent).toBe(prevented);
    expect(d.stop).toBe(stopped);
  });
});

describe("cycleTab", () => {
  it.each<[string[], string | null, 1 | -1, string | null]>([
    [["a"], "a", 1, null],
    [[], null, 1, null],
    [["a", "b", "c"], "c", 1, "a"],
    [["a", "b", "c"], "a", -1, "c"],
    [["a", "b", "c"], "a", 1, "b"],
    [["a", "b", "c"], "gone", 1, "b"],
  ])("%j from %j by %j gives %j", (ids, active, step, expected) => {
    expect(cycleTab(ids, active, step)).toBe(expected);
  });
});

describe("installShellKeys", () => {
  function fakeWindow() {
    const target = new EventTarget();
    return target as unknown as Window;
  }

  function table(over: Partial<ShellKeyTable> = {}): ShellKeyTable {
    return {
      focusMode: false,
      tabIds: ["a", "b"],
      activeTabId: "a",
      activeIsPlan: false,
      handleNew: vi.fn(),
      handleCloseTab: vi.fn(),
      handleSave: vi.fn(),
      handleSaveAs: vi.fn(),
      handleOpen: vi.fn(),
      setActiveTabId: vi.fn(),
      toggleSidebar: vi.fn(),
      toggleFocusMode: vi.fn(),
      toggleFullscreen: vi.fn(),
      openRecentFiles: vi.fn(),
      editorUndo: vi.fn(),
      editorRedo: vi.fn(),
      setStatus: vi.fn(),
      ...over,
    };
  }

  function keydown(win: Window, init: KeyInput) {
    const e = Object.assign(new Event("keydown", { cancelable: true }), init);
    win.dispatchEvent(e);
    return e;
  }

  it("runs the current table's action and routes the page events", () => {
    const win = fakeWindow();
    let t = table();
    const remove = installShellKeys(win, () => t);
    const e = keydown(win, key("Ctrl+s", "KeyS"));
    expect(e.defaultPrevented).toBe(true);
    expect(t.handleSave).toHaveBeenCalledTimes(1);

    t = table({ activeTabId: "b" });
    keydown(win, key("Ctrl+Tab", "Tab"));
    expect(t.setActiveTabId).toHaveBeenCalledWith("a");

    win.dispatchEvent(new CustomEvent("zudoze-save", { detail: { shift: true } }));
    expect(t.handleSaveAs).toHaveBeenCalledTimes(1);
    win.dispatchEvent(new CustomEvent("zudoze-zoom", { detail: { percent: 120 } }));
    win.dispatchEvent(new CustomEvent("zudoze-zoom", { detail: {} }));
    expect(t.setStatus).toHaveBeenCalledTimes(1);
    expect(t.setStatus).toHaveBeenCalledWith("Editor zoom 120%");

    remove();
    keydown(win, key("Ctrl+s", "KeyS"));
    expect(t.handleSave).not.toHaveBeenCalled();
  });

  it("leaves the keys of views the window does not have to the page", () => {
    const win = fakeWindow();
    installShellKeys(win, () => table());
    expect(keydown(win, key("Ctrl+f", "KeyF")).defaultPrevented).toBe(false);
    const openSearch = vi.fn();
    const win2 = fakeWindow();
    installShellKeys(win2, () => table({ openSearch }));
    expect(keydown(win2, key("Ctrl+f", "KeyF")).defaultPrevented).toBe(true);
    expect(openSearch).toHaveBeenCalled();
  });
});
