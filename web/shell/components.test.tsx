import { act } from "react";
import { describe, expect, it, vi } from "vitest";
import { CloseConfirmDialog } from "./AppDialogs";
import { FileActionsMenu, MARKDOWN_EXPORT_ITEMS } from "./FileActionsMenu";
import { PromptHost } from "../ui/PromptHost";
import { chooseItems, confirmAsk, promptText } from "../ui/prompt";
import { Ribbon, type RibbonProps } from "./Ribbon";
import { StatusBar } from "./StatusBar";
import { mountPerTest } from "../ui/testRoot";

const dom = mountPerTest();

const render = dom.render;

function typeInto(input: HTMLInputElement, value: string) {
  const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
  act(() => {
    setter.call(input, value);
    input.dispatchEvent(new Event("input", { bubbles: true }));
  });
}

const q = <T extends Element = HTMLElement>(sel: string) => document.querySelector(sel) as T | null;
const button = (label: string) =>
  [...document.querySelectorAll("button")].find((b) => b.textContent === label || b.getAttribute("aria-label") === label) as
    | HTMLButtonElement
    | undefined;

function pressKey(target: EventTarget, key: string) {
  act(() => {
    target.dispatchEvent(new KeyboardEvent("keydown", { key, bubbles: true, cancelable: true }));
  });
}

describe("prompt host", () => {
  it("answers as cancelled and logs when no host is mounted", async () => {
    const err = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(await promptText({ title: "Name" })).toBeNull();
    expect(await confirmAsk({ title: "Sure?" })).toBe(false);
    expect(await chooseItems({ title: "Pick", items: [] })).toBeNull();
    expect(err.mock.calls.map((c) => c[0])).toEqual([
      "promptText called with no <PromptHost /> mounted",
      "confirmAsk called with no <PromptHost /> mounted",
      "chooseItems called with no <PromptHost /> mounted",
    ]);
    err.mockRestore();
  });

  it("returns the typed text untrimmed, and cannot confirm spaces alone", async () => {
    render(<PromptHost />);
    let answer!: Promise<string | null>;
    act(() => {
      answer = promptText({ title: "Rename", value: "old" });
    });
    const input = q<HTMLInputElement>("#zudoze-prompt-input")!;
    expect(input.value).toBe("old");
    expect(document.activeElement).toBe(input);
    typeInto(input, "   ");
    expect(button("OK")!.disabled).toBe(true);
    typeInto(input, "  new name  ");
    expect(button("OK")!.disabled).toBe(false);
    act(() => button("OK")!.click());
    expect(await answer).toBe("  new name  ");
    expect(q(".dialog")).toBeNull();
  });

  it("answers a question false on Escape and on a press beside the box, true on confirm", async () => {
    render(<PromptHost />);
    let a!: Promise<boolean>;
    act(() => {
      a = confirmAsk({ title: "Delete?", danger: true, confirmLabel: "Delete" });
    });
    expect(button("Delete")!.className).toContain("btn-danger");
    expect(document.activeElement).toBe(button("Delete"));
    pressKey(window, "Escape");
    expect(await a).toBe(false);

    act(() => {
      a = confirmAsk({ title: "Delete?" });
    });
    act(() => {
      q(".dialog-backdrop")!.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    });
    expect(await a).toBe(false);

    act(() => {
      a = confirmAsk({ title: "Delete?" });
    });
    act(() => button("Confirm")!.click());
    expect(await a).toBe(true);
  });

  it("keeps ticked ids in ticking order; with none ticked it cannot confirm and Enter answers null", async () => {
    render(<PromptHost />);
    let a!: Promise<string[] | null>;
    const items = [
      { id: "a", label: "A" },
      { id: "b", label: "B", checked: true },
      { id: "c", label: "C", note: "small" },
    ];
    act(() => {
      a = chooseItems({ title: "Pick", items });
    });
    const boxes = [...document.querySelectorAll<HTMLInputElement>("input[type=checkbox]")];
    act(() => boxes[2].click());
    act(() => boxes[0].click());
    act(() => button("Confirm")!.click());
    expect(await a).toEqual(["b", "c", "a"]);

    act(() => {
      a = chooseItems({ title: "Pick", items: items.map((i) => ({ ...i, checked: false })) });
    });
    expect(button("Confirm")!.disabled).toBe(true);
    pressKey(document.querySelector("input[type=checkbox]")!, "Enter");
    expect(await a).toBeNull();
  });

  it("answers a displaced request as cancelled", async () => {
    render(<PromptHost />);
    let first!: Promise<string | null>;
    let second!: Promise<boolean>;
    act(() => {
      first = promptText({ title: "One" });
    });
    act(() => {
      second = confirmAsk({ title: "Two" });
    });
    expect(await first).toBeNull();
    expect(q(".dialog-title")!.textContent).toBe("Two");
    act(() => button("Cancel")!.click());
    expect(await second).toBe(false);
  });
});

describe("ribbon", () => {
  const props = (extra: Partial<RibbonProps> = {}): RibbonProps => ({
    onToggleKb: vi.fn(),
    kbActive: false,
    onOpen: vi.fn(),
    onToggleSidebar: vi.fn(),
    onOpenRecents: vi.fn(),
    onOpenSettings: vi.fn(),
    onOpenTips: vi.fn(),
    onAbout: vi.fn(),
    onToggleFocus: vi.fn(),
    onToggleFullscreen: vi.fn(),
    onToggleTabLayout: vi.fn(),
    focusActive: false,
    fullscreenActive: false,
    tabLayout: "single",
    sidebarOpen: true,
    ...extra,
  });

  it("marks pressed buttons and the update dot", () => {
    render(<Ribbon {...props({ updateAvailable: true, tabLayout: "multi", kbActive: true })} />);
    const about = button("About Zudoze, update available")!;
    expect(about.title).toBe("About Zudoze (update available)");
    expect(about.querySelector(".ribbon-update-dot")).not.toBeNull();
    expect(button("Toggle tab layout")!.getAttribute("aria-pressed")).toBe("true");
    expect(button("Knowledge Base")!.getAttribute("aria-pressed")).toBe("true");
    // the sidebar counts as active only when not on the Knowledge Base panel
    expect(button("Toggle sidebar")!.getAttribute("aria-pressed")).toBe("false");
    expect(button("Open folder from Files")).toBeUndefined();
  });

  it.each([
    ["Toggle sidebar", "onToggleSidebar"],
    ["Knowledge Base", "onToggleKb"],
    ["Open file", "onOpen"],
    ["Open folder from Files", "onOpenExternal"],
    ["Recent files", "onOpenRecents"],
    ["Toggle tab layout", "onToggleTabLayout"],
    ["Toggle focus mode", "onToggleFocus"],
    ["Toggle full screen", "onToggleFullscreen"],
    ["Settings", "onOpenSettings"],
    ["Tips", "onOpenTips"],
    ["About Zudoze", "onAbout"],
  ] as const)("%s calls %s and nothing else", (label, action) => {
    const p = props({ showOpenExternal: true, onOpenExternal: vi.fn() });
    render(<Ribbon {...p} />);
    act(() => button(label)!.click());
    for (const [name, value] of Object.entries(p)) {
      if (typeof value !== "function") continue;
      expect(value, name).toHaveBeenCalledTimes(name === action ? 1 : 0);
    }
    expect(button("About Zudoze")!.querySelector(".ribbon-update-dot")).toBeNull();
  });
});

describe("file actions menu", () => {
  it("opens the export menu, chooses an item, and closes on Escape or a press outside", () => {
    const onExport = vi.fn();
    render(
      <FileActionsMenu canSave={false} onSave={vi.fn()} onSaveAs={vi.fn()} canExport onExport={onExport} exportItems={MARKDOWN_EXPORT_ITEMS} />,
    );
    expect(button("Save")!.disabled).toBe(true);
    act(() => button("Export")!.click());
    expect(button("Export")!.className).toContain("active");
    act(() => button("Word (.docx)")!.click());
    expect(onExport).toHaveBeenCalledWith("docx");
    expect(q(".export-menu")).toBeNull();

    act(() => button("Export")!.click());
    pressKey(window, "Escape");
    expect(q(".export-menu")).toBeNull();

    act(() => button("Export")!.click());
    act(() => {
      document.body.dispatchEvent(new MouseEvent("mousedown", { bubbles: true }));
    });
    expect(q(".export-menu")).toBeNull();
  });
});

describe("status bar", () => {
  it("shows the message, path, count, font and theme, and the mode switch", () => {
    const onMode = vi.fn();
    render(
      <StatusBar
        message="Saved a.md"
        activeTab={{ path: null }}
        wordCount={1234}
        fontStack="noto"
        onCycleFontStack={vi.fn()}
        theme="solarized"
        onCycleTheme={vi.fn()}
        showModeSwitch
        editorMode="live"
        onEditorMode={onMode}
      />,
    );
    expect(q('[data-testid="status-message"]')!.textContent).toBe("Saved a.md");
    expect(q('[data-testid="status-path"]')!.textContent).toBe("Untitled buffer");
    expect(q('[data-testid="word-count"]')!.textContent).toMatch(/^1.?234 words$/);
    expect(button("Cycle font stack")!.textContent).toBe("Noto");
    expect(button("Cycle color theme")!.textContent).toBe("Solar");
    act(() => button("Reading")!.click());
    expect(onMode).toHaveBeenCalledWith("reading");
  });
});

describe("the backup chip", () => {
  it.each(["running", "done", "error"] as const)("takes the colours of the state %s", (state) => {
    render(
      <StatusBar
        message=""
        activeTab={null}
        wordCount={0}
        fontStack="noto"
        onCycleFontStack={vi.fn()}
        theme="solarized"
        onCycleTheme={vi.fn()}
        showModeSwitch={false}
        editorMode="live"
        onEditorMode={vi.fn()}
        autoBackup={{ state, lastAt: 1 }}
        autoBackupEnabled
      />,
    );
    expect(q(".backup-chip")!.classList.contains(`backup-chip-${state}`)).toBe(true);
  });
});

describe("closing tabs with unsaved changes", () => {
  const tab = (id: string, text: string) => ({ id, name: `${id}.md`, path: `/n/${id}.md`, openedText: "x", savedContent: "x", dirty: text !== "x" });
  it("lists the unsaved files, and does not show once a save has left none", () => {
    const onChoose = vi.fn();
    render(<CloseConfirmDialog tabs={[tab("a", "changed"), tab("b", "changed")]} onChoose={onChoose} />);
    expect(document.querySelector(".close-confirm-list")?.textContent).toBe("a.mdb.md");
    render(<CloseConfirmDialog tabs={[tab("a", "x")]} onChoose={onChoose} />);
    expect(document.querySelector('[role="dialog"]')).toBeNull();
    expect(onChoose).toHaveBeenCalledWith("discard");
  });
});
