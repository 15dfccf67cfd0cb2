import { act } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setSettingsStorageForTests } from "../../common/settings";
import { resetEditorFontSizeForTests } from "../../editor";
import { setTransportForTests } from "../../host";
import { MobileSyncSettings } from "../../kb";
import { setPromptReceiver, type ConfirmRequest, type OpenPrompt } from "../../ui/prompt";
import { mountPerTest } from "../../ui/testRoot";
import { MobileSettings } from "./MobileSettings";
import { TextSizeControl } from "./TextSizeControl";

const t = mountPerTest();
let stored: Map<string, string>;
let calls: [string, Record<string, unknown>][];

type Handler = (args: Record<string, unknown>) => unknown;

function host(handlers: Record<string, Handler>) {
  setTransportForTests({
    kind: "bridge",
    async invoke(cmd, args) {
      calls.push([cmd, args]);
      const h = handlers[cmd];
      if (!h) throw `Command ${cmd} not found`;
      return h(args);
    },
    subscribe: async () => () => undefined,
    fileUrl: () => null,
  });
}

beforeEach(() => {
  stored = new Map();
  calls = [];
  setSettingsStorageForTests({ getItem: (k) => stored.get(k) ?? null, setItem: (k, v) => void stored.set(k, v), removeItem: (k) => void stored.delete(k) });
  resetEditorFontSizeForTests();
  document.documentElement.removeAttribute("data-theme");
});

afterEach(() => setSettingsStorageForTests(undefined));

const render = async (node: React.ReactNode) => {
  await act(async () => t.root.render(node));
  await act(async () => undefined);
};
const button = (name: string) =>
  [...t.container.querySelectorAll("button")].find((b) => b.getAttribute("aria-label") === name || b.textContent?.trim() === name) as HTMLButtonElement | undefined;
const press = async (name: string) => {
  // The settings' trash row is named by its label and its count together.
  const b = name === "Trash" ? t.container.querySelector<HTMLButtonElement>(".mobile-settings-link") : button(name);
  if (!b) throw new Error(`no button ${name}`);
  await act(async () => b.click());
  await act(async () => undefined);
};
const text = () => t.container.textContent ?? "";
const field = (label: string) =>
  [...t.container.querySelectorAll("label")].find((l) => l.querySelector(".mobile-settings-label")?.textContent === label)!.querySelector("input, select") as
    | HTMLInputElement
    | HTMLSelectElement;

function choose(select: HTMLSelectElement, value: string) {
  act(() => {
    select.value = value;
    select.dispatchEvent(new Event("change", { bubbles: true }));
  });
}

/** Answers every question with `yes` and keeps what was asked. */
function answerQuestions(yes: boolean): ConfirmRequest[] {
  const asked: ConfirmRequest[] = [];
  setPromptReceiver((p: OpenPrompt) => {
    if (p.kind !== "confirm") throw new Error("unexpected prompt");
    asked.push(p.request);
    p.answer(yes);
  });
  return asked;
}

const trashItem = (name: string, deletedMs: number) => ({ trashedName: `${deletedMs}-${name}`, originalPath: `/notes/${name}`, name, deletedMs });

describe("text size", () => {
  it.each([
    ["10", "67%", "10"],
    ["28", "187%", "27"],
    ["", "100%", "14"],
  ])("stored %s reads %s, and A− leaves %s", async (size, percent, after) => {
    if (size) stored.set("zudoze.editorFontSize", size);
    await render(<TextSizeControl />);
    expect(t.container.querySelector(".mobile-textsize-value")!.textContent).toBe(percent);
    await press("Smaller text");
    expect(stored.get("zudoze.editorFontSize") ?? "15").toBe(after);
  });

  it("grows to the limit and resets to the default, which disables reset", async () => {
    stored.set("zudoze.editorFontSize", "27");
    await render(<TextSizeControl />);
    await press("Larger text");
    await press("Larger text");
    expect(t.container.querySelector(".mobile-textsize-value")!.textContent).toBe("187%");
    expect(button("Reset text size")!.disabled).toBe(false);
    await press("Reset text size");
    expect(t.container.querySelector(".mobile-textsize-value")!.textContent).toBe("100%");
    expect(button("Reset text size")!.disabled).toBe(true);
  });
});

describe("MobileSettings", () => {
  beforeEach(() => host({ "plugin:app|version": () => "1.11.1", mobile_list_trash: () => [], google_configured: () => false }));

  it("shows Warm with no theme stored and keeps the page root free of a theme", async () => {
    await render(<MobileSettings notesRoot="/notes" kbRoot="/kb" onChanged={() => undefined} />);
    const theme = field("Theme") as HTMLSelectElement;
    expect(theme.selectedOptions[0].textContent).toBe("Warm");
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
    choose(theme, "nord");
    expect(document.documentElement.getAttribute("data-theme")).toBe("nord");
    choose(theme, "warm");
    expect(document.documentElement.hasAttribute("data-theme")).toBe(false);
    expect(stored.get("zudoze.theme")).toBe("warm");
  });

  it("shows the chosen Word preset's fonts as placeholders and stores typed fonts at once", async () => {
    await render(<MobileSettings notesRoot="/notes" kbRoot="/kb" onChanged={() => undefined} />);
    choose(field("Word font") as HTMLSelectElement, "cordia");
    expect(stored.get("zudoze.export.docxStyle")).toBe("cordia");
    expect([field("Latin font"), field("Thai / complex font"), field("CJK font")].map((f) => (f as HTMLInputElement).placeholder)).toEqual([
      "Cordia New",
      "Cordia New",
      "Word's choice",
    ]);
    const thai = field("Thai font") as HTMLInputElement;
    const setter = Object.getOwnPropertyDescriptor(HTMLInputElement.prototype, "value")!.set!;
    act(() => {
      setter.call(thai, "Leelawadee");
      thai.dispatchEvent(new Event("input", { bubbles: true }));
    });
    expect(stored.get("zudoze.export.pdfFontThai")).toBe("Leelawadee");
    expect(stored.get("zudoze.export.docxStyle")).toBe("cordia");
  });

  it("stores the interval within the sync settings", async () => {
    stored.set("zudoze.sync.device", "Phone");
    await render(<MobileSettings notesRoot="/notes" kbRoot="/kb" onChanged={() => undefined} />);
    const interval = field("Auto-sync at most every") as HTMLSelectElement;
    expect(interval.selectedOptions[0].textContent).toBe("60 seconds");
    choose(interval, "300");
    expect(stored.get("zudoze.sync.autoSyncSecs")).toBe("300");
    expect(stored.get("zudoze.sync.device")).toBe("Phone");
  });

  it("shows the version, or unknown when the query fails", async () => {
    await render(<MobileSettings notesRoot="/notes" kbRoot="/kb" onChanged={() => undefined} />);
    expect(t.container.querySelector('[data-testid="app-version"]')!.textContent).toBe("1.11.1");
    t.render(null);
    host({ "plugin:app|version": () => Promise.reject("no"), mobile_list_trash: () => [], google_configured: () => false });
    await render(<MobileSettings notesRoot="/notes" kbRoot="/kb" onChanged={() => undefined} />);
    expect(t.container.querySelector('[data-testid="app-version"]')!.textContent).toBe("unknown");
  });

  it("with an empty trash says so, offers no Empty and asks nothing", async () => {
    const asked = answerQuestions(true);
    await render(<MobileSettings notesRoot="/notes" kbRoot="/kb" onChanged={() => undefined} />);
    expect(text()).toContain("TrashEmpty");
    await press("Trash");
    expect(text()).toContain("Trash is empty. Deleted files land here (kept on this device, not synced).");
    expect(button("Empty")).toBeUndefined();
    expect(asked).toEqual([]);
    expect(calls.map((c) => c[0])).not.toContain("mobile_empty_trash");
    await press("Back");
    expect(text()).toContain("Settings");
  });

  it("lists the notes trash newest first and restores, deletes and empties after asking", async () => {
    let items = [trashItem("old.md", 100), trashItem("new.md", 300), trashItem("mid.md", 200)];
    host({
      "plugin:app|version": () => "1.11.1",
      google_configured: () => false,
      mobile_list_trash: ({ root: r }) => (r === "/notes" ? items : []),
      mobile_restore_trash: ({ trashedName }) => void (items = items.filter((i) => i.trashedName !== trashedName)),
      mobile_delete_trash: ({ trashedName }) => void (items = items.filter((i) => i.trashedName !== trashedName)),
      mobile_empty_trash: () => void (items = []),
    });
    const asked = answerQuestions(true);
    let changed = 0;
    await render(<MobileSettings notesRoot="/notes" kbRoot="/kb" onChanged={() => changed++} />);
    expect(text()).toContain("3 item(s)");
    await press("Trash");
    const names = () => [...t.container.querySelectorAll(".mobile-trash-name")].map((n) => n.textContent);
    expect(names()).toEqual(["new.md", "mid.md", "old.md"]);
    const rowButton = (name: string, label: string) =>
      [...t.container.querySelectorAll(".mobile-trash-row")].find((r) => r.querySelector(".mobile-trash-name")!.textContent === name)!.querySelector(
        `button:nth-of-type(${label === "Restore" ? 1 : 2})`,
      ) as HTMLButtonElement;

    await act(async () => rowButton("mid.md", "Restore").click());
    await act(async () => undefined);
    expect(calls).toContainEqual(["mobile_restore_trash", { root: "/notes", trashedName: "200-mid.md" }]);
    expect(changed).toBe(1);
    expect(names()).toEqual(["new.md", "old.md"]);
    expect(asked).toEqual([]);

    await act(async () => rowButton("new.md", "Delete").click());
    await act(async () => undefined);
    expect(asked).toEqual([{ title: "Permanently delete “new.md”?", detail: "This can't be undone.", confirmLabel: "Delete", danger: true }]);
    expect(names()).toEqual(["old.md"]);

    await press("Empty");
    expect(asked[1]).toEqual({ title: "Permanently delete all 1 item(s) in Trash?", detail: "This can't be undone.", confirmLabel: "Empty Trash", danger: true });
    expect(names()).toEqual([]);
    expect(text()).toContain("Trash is empty.");
  });

  it("keeps the item when the delete is not confirmed", async () => {
    host({ "plugin:app|version": () => "1", google_configured: () => false, mobile_list_trash: () => [trashItem("a.md", 1)] });
    answerQuestions(false);
    await render(<MobileSettings notesRoot="/notes" kbRoot="/kb" onChanged={() => undefined} />);
    await press("Trash");
    await press("Delete");
    await press("Empty");
    expect(calls.map((c) => c[0]).filter((c) => c.startsWith("mobile_") && c !== "mobile_list_trash")).toEqual([]);
  });
});

describe("MobileSyncSettings", () => {
  const connectedHost = (extra: Record<string, Handler> = {}) =>
    host({ google_configured: () => true, google_status: () => true, device_default_name: () => "", drive_sync: () => null, ...extra });

  it("with the Knowledge Base unticked, Sync now says so and starts nothing", async () => {
    connectedHost();
    await render(<MobileSyncSettings kbRoot="/kb" onSynced={() => undefined} />);
    expect(text()).toContain("Google Drive (connected)");
    await press("Sync now");
    expect(text()).toContain("No module selected to sync.");
    expect(calls.map((c) => c[0])).not.toContain("drive_sync");
  });

  it("syncs the Knowledge Base to Drive under the fallback device name", async () => {
    stored.set("zudoze.sync.kbSync", "true");
    connectedHost();
    await render(<MobileSyncSettings kbRoot="/kb" onSynced={() => undefined} />);
    await press("Sync now");
    expect(calls).toContainEqual(["drive_sync", { module: "kb", localRoot: "/kb", driveFolder: "zudoze/kb", device: "Mobile", hold: [], parallel: 3 }]);
    expect(text()).toContain("Syncing…");
  });

  it("shows a refused run as a failure", async () => {
    stored.set("zudoze.sync.kbSync", "true");
    connectedHost({ drive_sync: () => Promise.reject("Your Google Drive connection has expired.") });
    await render(<MobileSyncSettings kbRoot="/kb" onSynced={() => undefined} />);
    await press("Sync now");
    expect(text()).toContain("Sync failed: Your Google Drive connection has expired.");
  });

  it("stores the Knowledge Base choice as it is ticked", async () => {
    connectedHost();
    await render(<MobileSyncSettings kbRoot="/kb" onSynced={() => undefined} />);
    const box = t.container.querySelector<HTMLInputElement>('input[type="checkbox"]')!;
    await act(async () => box.click());
    expect(stored.get("zudoze.sync.kbSync")).toBe("true");
  });

  it("says when this build has no Google sync", async () => {
    host({ google_configured: () => false, google_status: () => false });
    await render(<MobileSyncSettings kbRoot="/kb" onSynced={() => undefined} />);
    expect(text()).toBe("Google Drive sync isn’t available in this build.");
  });
});
