// The main road of the window, as a new user walks it, against the test bridge
// with the real native commands: folders, the tree, tabs, saving, renaming and
// deleting, changes made by other programs, closing, and a restart.
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { expect, test, type Bridge } from "./fixtures";

function makeFolder(bridge: Bridge, files: Record<string, string>): string {
  const root = join(bridge.home, "notes");
  mkdirSync(root, { recursive: true });
  for (const [name, text] of Object.entries(files)) {
    mkdirSync(join(root, name, ".."), { recursive: true });
    writeFileSync(join(root, name), text);
  }
  return root;
}

const activeEditor = (page: Page) => page.locator(".editor-pane:not([hidden]) .cm-content");
const treeFile = (page: Page, path: string) => page.locator(`.tree-file[data-path="${path}"]`);
const tab = (page: Page, name: string) => page.getByRole("tab", { name: new RegExp(`^${name.replace(/\./g, "\\.")}`) });
const status = (page: Page) => page.getByTestId("status-message");

async function openFolder(page: Page, bridge: Bridge, root: string) {
  await bridge.queueDialog(root);
  await page.getByRole("button", { name: "Open Folder", exact: true }).click();
  await expect(page.locator(".vault-picker-name")).toHaveText("notes");
}

/** Opens a file from the tree and waits until its editor shows. */
async function openFromTree(page: Page, path: string) {
  await treeFile(page, path).click();
  await expect(page.getByTestId("status-path")).toHaveText(path);
}

async function typeAtEnd(page: Page, text: string) {
  await activeEditor(page).click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type(text);
}

async function refocus(page: Page) {
  await page.evaluate(() => window.dispatchEvent(new Event("focus")));
}

test("open a folder, open a note from the tree, type and save with Ctrl+S", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "first.md": "# First\n", "sub/deep.md": "deep\n", "picture.png": "\x89PNG" });
  await openFolder(page, bridge, root);

  // Top-level folders start open, and a file that is not text cannot be opened.
  await expect(treeFile(page, join(root, "sub", "deep.md"))).toBeVisible();
  await expect(treeFile(page, join(root, "picture.png"))).toHaveClass(/dimmed/);

  await openFromTree(page, join(root, "first.md"));
  await expect(tab(page, "first.md")).toHaveAttribute("aria-selected", "true");
  await expect(activeEditor(page)).toContainText("# First");
  await expect(treeFile(page, join(root, "first.md"))).toHaveClass(/active/);

  await typeAtEnd(page, "typed here");
  await expect(tab(page, "first.md").getByLabel("Unsaved changes")).toBeVisible();
  await page.keyboard.press("Control+s");
  await expect(status(page)).toHaveText("Saved first.md");
  expect(readFileSync(join(root, "first.md"), "utf8")).toBe("# First\ntyped here");
  await expect(tab(page, "first.md").getByLabel("Unsaved changes")).toHaveCount(0);
  await expect.poll(() => page.title()).toBe("first.md - Zudoze");
});

test("rename and delete from the tree keep the tabs in step", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "old.md": "old\n", "keep/inner.md": "inner\n", "gone.md": "bye\n" });
  await openFolder(page, bridge, root);
  await openFromTree(page, join(root, "old.md"));
  await expect(tab(page, "old.md")).toBeVisible();

  // A name that would move the file out of its folder is refused.
  await treeFile(page, join(root, "old.md")).click({ button: "right" });
  await page.getByRole("menuitem", { name: "Rename" }).click();
  await page.locator("#zudoze-prompt-input").fill("../escaped.md");
  await page.getByRole("button", { name: "Rename" }).click();
  await expect(status(page)).toContainText("cannot contain");
  expect(existsSync(join(root, "old.md"))).toBe(true);
  expect(existsSync(join(bridge.home, "escaped.md"))).toBe(false);

  await treeFile(page, join(root, "old.md")).click({ button: "right" });
  await page.getByRole("menuitem", { name: "Rename" }).click();
  await page.locator("#zudoze-prompt-input").fill("new.md");
  await page.getByRole("button", { name: "Rename" }).click();
  await expect(status(page)).toHaveText("Renamed old.md → new.md");
  await expect(tab(page, "new.md")).toBeVisible();
  await expect(tab(page, "old.md")).toHaveCount(0);
  expect(readFileSync(join(root, "new.md"), "utf8")).toBe("old\n");

  // Renaming a folder carries the tabs inside it along.
  await openFromTree(page, join(root, "keep", "inner.md"));
  await page.locator(".tree-folder", { hasText: "keep" }).click({ button: "right" });
  await page.getByRole("menuitem", { name: "Rename" }).click();
  await page.locator("#zudoze-prompt-input").fill("kept");
  await page.getByRole("button", { name: "Rename" }).click();
  await expect(page.getByTestId("status-path")).toHaveText(join(root, "kept", "inner.md"));
  await typeAtEnd(page, "more");
  await page.keyboard.press("Control+s");
  await expect(status(page)).toHaveText("Saved inner.md");
  expect(readFileSync(join(root, "kept", "inner.md"), "utf8")).toBe("inner\nmore");
  expect(existsSync(join(root, "keep"))).toBe(false);

  // Escape answers the delete question with Cancel.
  await treeFile(page, join(root, "gone.md")).click({ button: "right" });
  await page.getByRole("menuitem", { name: "Delete" }).click();
  await page.keyboard.press("Escape");
  await expect(page.getByRole("dialog", { name: "Delete file" })).toHaveCount(0);
  expect(existsSync(join(root, "gone.md"))).toBe(true);

  // Deleting an open file with unsaved text asks before its tab goes.
  await openFromTree(page, join(root, "gone.md"));
  await typeAtEnd(page, "unsaved");
  await treeFile(page, join(root, "gone.md")).click({ button: "right" });
  await page.getByRole("menuitem", { name: "Delete" }).click();
  await page.getByRole("dialog", { name: "Delete file" }).getByRole("button", { name: "Delete" }).click();
  await page.getByRole("button", { name: "Cancel" }).click();
  await expect(status(page)).toHaveText("Delete cancelled");
  await expect(tab(page, "gone.md")).toBeVisible();
  expect(existsSync(join(root, "gone.md"))).toBe(true);

  await treeFile(page, join(root, "gone.md")).click({ button: "right" });
  await page.getByRole("menuitem", { name: "Delete" }).click();
  await page.getByRole("dialog", { name: "Delete file" }).getByRole("button", { name: "Delete" }).click();
  await page.getByRole("button", { name: "Delete and discard" }).click();
  await expect(status(page)).toHaveText("Deleted");
  await expect(tab(page, "gone.md")).toHaveCount(0);
  expect(existsSync(join(root, "gone.md"))).toBe(false);
  await expect(treeFile(page, join(root, "gone.md"))).toHaveCount(0);
});

test("two files whose names differ only in case stay two tabs", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "Case.md": "upper\n", "case.md": "lower\n" });
  await openFolder(page, bridge, root);
  await openFromTree(page, join(root, "Case.md"));
  await expect(activeEditor(page)).toContainText("upper");
  await openFromTree(page, join(root, "case.md"));
  await expect(activeEditor(page)).toContainText("lower");
  await expect(page.getByRole("tab")).toHaveCount(3);

  await typeAtEnd(page, "edited");
  await page.keyboard.press("Control+s");
  await expect(status(page)).toHaveText("Saved case.md");
  expect(readFileSync(join(root, "case.md"), "utf8")).toBe("lower\nedited");
  expect(readFileSync(join(root, "Case.md"), "utf8")).toBe("upper\n");
  await tab(page, "Case.md").click();
  await expect(activeEditor(page)).toHaveText("upper");
});

test("a file changed by another program is noticed on focus and before a save", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "shared.md": "original\n", "touched.md": "same\n" });
  const shared = join(root, "shared.md");
  await openFolder(page, bridge, root);
  await openFromTree(page, join(root, "touched.md"));
  await openFromTree(page, shared);
  await expect(activeEditor(page)).toContainText("original");

  // A new time with the same text passes silently.
  const later = new Date(Date.now() + 60_000);
  utimesSync(join(root, "touched.md"), later, later);
  // A real change while the tab is clean offers a reload.
  writeFileSync(shared, "changed elsewhere\n");
  await refocus(page);
  const dialog = page.getByRole("dialog", { name: "File changed on disk" });
  await expect(dialog).toContainText("Reload it from disk?");
  await dialog.getByRole("button", { name: "Reload from disk" }).click();
  await expect(activeEditor(page)).toContainText("changed elsewhere");
  await expect(page.getByRole("dialog")).toHaveCount(0);

  // Another program writes while this window keeps the focus: the save does not overwrite it.
  await typeAtEnd(page, "mine");
  writeFileSync(shared, "theirs, written later\n");
  await page.keyboard.press("Control+s");
  await expect(status(page)).toHaveText("shared.md was changed on disk by another program, so it was not saved");
  await expect(dialog).toContainText("You have unsaved changes here. Reloading will discard them.");
  expect(readFileSync(shared, "utf8")).toBe("theirs, written later\n");
  // Keeping this version lets the next save overwrite the file knowingly.
  await dialog.getByRole("button", { name: "Keep my version" }).click();
  await activeEditor(page).click();
  await page.keyboard.press("Control+s");
  await expect(status(page)).toHaveText("Saved shared.md");
  expect(readFileSync(shared, "utf8")).toBe("changed elsewhere\nmine");
});

test("a file deleted by another program can stay open and be written back", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "fragile.md": "keep me\n" });
  const fragile = join(root, "fragile.md");
  await openFolder(page, bridge, root);
  await openFromTree(page, fragile);
  rmSync(fragile);
  await refocus(page);
  const dialog = page.getByRole("dialog", { name: "File no longer on disk" });
  await expect(dialog).toContainText("fragile.md was deleted or moved by another program.");
  await dialog.getByRole("button", { name: "Keep in editor" }).click();
  await refocus(page);
  await expect(page.getByRole("dialog")).toHaveCount(0);
  await activeEditor(page).click();
  await page.keyboard.press("Control+s");
  await expect(status(page)).toHaveText("Saved fragile.md");
  expect(readFileSync(fragile, "utf8")).toBe("keep me\n");
});

test("closing the tab of a file gone from disk asks first when the tab holds unsaved text", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "gone.md": "first\n" });
  const gone = join(root, "gone.md");
  await openFolder(page, bridge, root);
  await openFromTree(page, gone);
  await typeAtEnd(page, "typed here");
  rmSync(gone);
  await refocus(page);
  const dialog = page.getByRole("dialog", { name: "File no longer on disk" });
  await dialog.getByRole("button", { name: "Close tab" }).click();
  // The unsaved text is not dropped without a word: the close asks, and cancelling keeps the tab.
  const ask = page.getByRole("dialog", { name: "Unsaved changes" });
  await expect(ask).toContainText("gone.md has unsaved changes");
  await ask.getByRole("button", { name: "Cancel" }).click();
  await expect(tab(page, "gone.md")).toHaveCount(1);
  await expect(activeEditor(page)).toContainText("typed here");
});

test("a dropped folder joins the sidebar and a dropped note opens", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "dropped.md": "# Dropped\n" });
  const zip = join(bridge.home, "archive.zip");
  writeFileSync(zip, "PK");
  await expect(status(page)).toHaveText("Ready");
  await bridge.emit("zudoze://drag-drop", { paths: [zip], position: { x: 10, y: 10 } });
  await expect(status(page)).toHaveText("Dropped item isn't a file or folder Zudoze can open");
  await bridge.emit("zudoze://drag-drop", { paths: [root, join(root, "dropped.md")], position: { x: 10, y: 10 } });
  await expect(page.locator(".vault-picker-name")).toHaveText("notes");
  await expect(tab(page, "dropped.md")).toHaveAttribute("aria-selected", "true");
  await expect(treeFile(page, join(root, "dropped.md"))).toHaveClass(/active/);
});

test("the editor modes: reading keeps a note from typing, and each switch says so", async ({ page }) => {
  await activeEditor(page).click();
  await page.keyboard.type("line one\nline two");
  await page.getByRole("button", { name: "Reading" }).click();
  await expect(status(page)).toHaveText("Reading view");
  await expect(page.locator(".editor-host")).toHaveAttribute("data-mode", "reading");
  await activeEditor(page).click();
  await page.keyboard.type("ignored");
  await expect(activeEditor(page)).toHaveText("line oneline two");
  await page.getByRole("button", { name: "Source" }).click();
  await expect(status(page)).toHaveText("Source editor ready");
  await activeEditor(page).click();
  await page.keyboard.press("Control+End");
  await page.keyboard.type("!");
  await expect(activeEditor(page)).toHaveText("line oneline two!");
  await expect(page.locator(".cm-activeLine")).toHaveText("line two!");
});

test("switch modes and undo across the switch", async ({ page }) => {
  await activeEditor(page).click();
  await page.keyboard.type("ab\ncd");
  await page.keyboard.press("ArrowLeft");
  for (const [mode, said] of [
    ["Source", "Source editor ready"],
    ["Reading", "Reading view"],
    ["Live", "Live editor ready"],
  ]) {
    await page.getByRole("button", { name: mode }).click();
    await expect(status(page)).toHaveText(said);
  }
  // The editor has the keys again, its caret where it was (between "c" and "d").
  await expect(activeEditor(page)).toBeFocused();
  const caret = await page.evaluate(() => {
    const sel = window.getSelection();
    return { text: sel?.focusNode?.textContent, offset: sel?.focusOffset };
  });
  expect(caret).toEqual({ text: "cd", offset: 1 });
  // The history from before the switches is all there (typing may be one step or a few).
  for (let i = 0; i < 6; i++) await page.keyboard.press("Control+z");
  await expect(activeEditor(page)).toHaveText("");
  for (let i = 0; i < 6; i++) await page.keyboard.press("Control+y");
  await expect(activeEditor(page)).toHaveText("abcd");
});

test("the tab bar's menus, keyboard cycling and the recent files", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "one.md": "1\n", "two.md": "2\n" });
  await openFolder(page, bridge, root);
  await openFromTree(page, join(root, "one.md"));
  await openFromTree(page, join(root, "two.md"));

  // A never-saved tab offers no file actions; counts are worked out when the menu opens.
  await tab(page, "Untitled.md").click({ button: "right" });
  const menu = page.getByRole("menu", { name: "Tab actions" });
  await expect(menu.getByRole("menuitem", { name: "Close Others (2)" })).toBeEnabled();
  await expect(menu.getByRole("menuitem", { name: "Close All to the Right (2)" })).toBeEnabled();
  for (const name of ["Rename…", "Reload from disk", "Copy Path", "Show in Files"])
    await expect(menu.getByRole("menuitem", { name })).toBeDisabled();
  await page.keyboard.press("Escape");
  await expect(menu).toHaveCount(0);

  // Pinning moves a tab first in the bar.
  await tab(page, "two.md").click({ button: "right" });
  await menu.getByRole("menuitem", { name: "Pin tab" }).click();
  await expect(page.getByRole("tab")).toHaveText([/two\.md/, /^Untitled\.md/, /^one\.md/]);

  // Ctrl+Tab follows the list order (not the shown order) and wraps around.
  await tab(page, "one.md").click();
  await page.keyboard.press("Control+Tab");
  await expect(tab(page, "two.md")).toHaveAttribute("aria-selected", "true");
  await page.keyboard.press("Control+Tab");
  await expect(tab(page, "Untitled.md")).toHaveAttribute("aria-selected", "true");

  // Recent files, newest first; picking one shows its tab again.
  await page.locator(".tabbar").click({ position: { x: 600, y: 5 } });
  await page.keyboard.press("Control+r");
  const recent = page.getByRole("dialog", { name: "Recent files" });
  await expect(recent.locator(".recent-item strong")).toHaveText(["two.md", "one.md"]);
  await recent.getByRole("button", { name: /one\.md/ }).click();
  await expect(recent).toHaveCount(0);
  await expect(tab(page, "one.md")).toHaveAttribute("aria-selected", "true");
});

test("closing a tab with unsaved text asks first", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "draft.md": "draft\n" });
  await openFolder(page, bridge, root);
  await openFromTree(page, join(root, "draft.md"));
  await typeAtEnd(page, "unsaved words");

  await tab(page, "draft.md").getByRole("button", { name: "Close draft.md" }).click();
  const confirm = page.getByRole("dialog", { name: "Unsaved changes" });
  await expect(confirm).toContainText("draft.md has unsaved changes. Do you want to save before closing?");
  await confirm.getByRole("button", { name: "Cancel" }).click();
  await expect(status(page)).toHaveText("Close cancelled");
  await expect(tab(page, "draft.md")).toBeVisible();

  await tab(page, "draft.md").getByRole("button", { name: "Close draft.md" }).click();
  await confirm.getByRole("button", { name: "Save", exact: true }).click();
  await expect(status(page)).toHaveText("Saved and closed draft.md");
  await expect(tab(page, "draft.md")).toHaveCount(0);
  expect(readFileSync(join(root, "draft.md"), "utf8")).toBe("draft\nunsaved words");
});

test("after a reload the tabs, the folder and the unsaved text are all back", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "kept.md": "on disk\n" });
  await openFolder(page, bridge, root);
  await openFromTree(page, join(root, "kept.md"));
  await typeAtEnd(page, "not saved yet");
  await page.keyboard.press("Control+t");
  await expect(tab(page, "new-1.md")).toHaveAttribute("aria-selected", "true");
  await activeEditor(page).click();
  await page.keyboard.type("a brand new note");

  await page.reload();
  await expect(tab(page, "kept.md")).toBeVisible();
  await expect(tab(page, "new-1.md")).toHaveAttribute("aria-selected", "true");
  await expect(activeEditor(page)).toHaveText("a brand new note");
  await expect(page.locator(".vault-picker-name")).toHaveText("notes");
  await tab(page, "kept.md").click();
  await expect(activeEditor(page)).toContainText("on disknot saved yet");
  await expect(tab(page, "kept.md").getByLabel("Unsaved changes")).toBeVisible();
  expect(readFileSync(join(root, "kept.md"), "utf8")).toBe("on disk\n");
});

// Files named on the command line exist before the bridge starts.
const startDir = mkdtempSync(join(tmpdir(), "zudoze-shell-start-"));
const initialNote = join(startDir, "initial.md");
const queuedNote = join(startDir, "queued.md");
writeFileSync(initialNote, "# Initial\n");
writeFileSync(queuedNote, "# Queued\n");
writeFileSync(join(startDir, "later.md"), "# Later\n");
test.afterAll(() => rmSync(startDir, { recursive: true, force: true }));

test.describe("files handed over at start and by a second launch", () => {
  test.use({ bridgeArgs: [initialNote, queuedNote] });

  test("open in tabs in their order, and a later hand-off arrives as a new tab", async ({ page, bridge }) => {
    await expect(tab(page, "queued.md")).toHaveAttribute("aria-selected", "true");
    // The empty note of a first start gives way to the files given.
    await expect(page.getByRole("tab")).toHaveText([/^initial\.md/, /^queued\.md/]);
    await expect(activeEditor(page)).toContainText("# Queued");
    // Nothing is left waiting on the native side once the page has taken it.
    expect((await bridge.invoke("take_pending_open")).ok).toEqual([]);

    await bridge.post("/test/second-instance", JSON.stringify({ args: ["zudoze", "later.md"], cwd: startDir }));
    await expect(tab(page, "later.md")).toHaveAttribute("aria-selected", "true");
    await expect(status(page)).toHaveText("Opened later.md");
    // Handing over a file that is already open shows its tab again instead of a second one.
    await bridge.post("/test/second-instance", JSON.stringify({ args: ["zudoze", "initial.md"], cwd: startDir }));
    await expect(tab(page, "initial.md")).toHaveAttribute("aria-selected", "true");
    await expect(page.getByRole("tab")).toHaveCount(3);
  });

  test("a note the user opens while the start-up files are read keeps the front", async ({ page, bridge }) => {
    // The start-up file is held back until the user has opened a note of their own.
    let release!: () => void;
    const held = new Promise<void>((r) => (release = r));
    await page.route("**/invoke/open_initial_file", async (route) => {
      await held;
      await route.continue();
    });
    await page.reload();
    await expect(page.getByRole("button", { name: "Settings" })).toBeVisible();
    await bridge.queueDialog(join(startDir, "later.md"));
    await page.keyboard.press("Control+o");
    await expect(tab(page, "later.md")).toHaveAttribute("aria-selected", "true");
    release();
    await expect(status(page)).toHaveText(/initial\.md/);
    await expect(tab(page, "later.md")).toHaveAttribute("aria-selected", "true");
    await expect(activeEditor(page)).toContainText("# Later");
  });
});
