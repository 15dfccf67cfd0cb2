// Rules of the window a new user trips over: nothing typed is lost to a close
// or a save, the caret stays where it was, one key does one thing, and the
// window says what it cannot do yet.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { expect, test, type Bridge } from "./fixtures";

const activeEditor = (page: Page) => page.locator(".editor-pane:not([hidden]) .cm-content");
const tab = (page: Page, name: string) => page.getByRole("tab", { name: new RegExp(`^${name.replace(/\./g, "\\.")}`) });
const status = (page: Page) => page.getByTestId("status-message");
const caret = (page: Page) =>
  page.evaluate(() => {
    const sel = window.getSelection();
    return { text: sel?.focusNode?.textContent, offset: sel?.focusOffset };
  });

function makeFolder(bridge: Bridge, files: Record<string, string>): string {
  const root = join(bridge.home, "notes");
  mkdirSync(root, { recursive: true });
  for (const [name, text] of Object.entries(files)) writeFileSync(join(root, name), text);
  return root;
}

async function openFolder(page: Page, bridge: Bridge, root: string) {
  await bridge.queueDialog(root);
  await page.getByRole("button", { name: "Open Folder", exact: true }).click();
  await expect(page.locator(".vault-picker-name")).toHaveText("notes");
}

async function openFiles(page: Page, root: string, names: string[]) {
  for (const name of names) {
    await page.locator(`.tree-file[data-path="${join(root, name)}"]`).click();
    await expect(tab(page, name)).toHaveAttribute("aria-selected", "true");
  }
}

test("text typed just before the window closes is back after a restart", async ({ page, bridge }) => {
  await activeEditor(page).click();
  await page.keyboard.type("last words before closing");
  // The close comes at once, well inside the pause after which the session is written anyway.
  await bridge.emit("zudoze://close-requested", null);
  await expect.poll(async () => (await bridge.invoke("plugin:window|is_visible", { label: "main" })).ok).toBe(false);
  await page.close();

  const again = await bridge.restart();
  try {
    const next = await page.context().newPage();
    await next.goto(again.url + "/");
    await expect(activeEditor(next)).toHaveText("last words before closing");
  } finally {
    await again.stop();
  }
});

test("saving a new note keeps the caret in the editor", async ({ page, bridge }) => {
  const target = join(bridge.home, "kept.md");
  await activeEditor(page).click();
  await page.keyboard.type("first part");
  await bridge.queueDialog(target);
  await page.keyboard.press("Control+s");
  await expect(status(page)).toHaveText("Saved kept.md");
  await page.keyboard.type(" and more");
  await expect(activeEditor(page)).toHaveText("first part and more");
  await expect(activeEditor(page)).toBeFocused();
  expect(readFileSync(target, "utf8")).toBe("first part");

  // Save As too.
  const copy = join(bridge.home, "copy.md");
  await bridge.queueDialog(copy);
  await page.keyboard.press("Control+Shift+s");
  await expect(status(page)).toHaveText("Saved copy.md");
  await page.keyboard.type("!");
  await expect(activeEditor(page)).toHaveText("first part and more!");
  await expect.poll(() => page.title()).toBe("copy.md * - Zudoze");
  // The native window gets the same title.
  expect((await bridge.invoke("plugin:window|title", { label: "main" })).ok).toBe("copy.md * - Zudoze");
});

test("a tab shown again, or clicked while active, keeps its caret", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "one.md": "", "two.md": "other\n" });
  await openFolder(page, bridge, root);
  await openFiles(page, root, ["one.md"]);
  await activeEditor(page).click();
  await page.keyboard.type("ab\ncdef");
  await page.keyboard.press("ArrowLeft");
  await page.keyboard.press("ArrowLeft");
  const where = { text: "cdef", offset: 2 };
  expect(await caret(page)).toEqual(where);

  for (const step of ["click the active tab", "show another tab and come back", "come back by keyboard"]) {
    if (step === "click the active tab") await tab(page, "one.md").click();
    else if (step === "show another tab and come back") {
      await openFiles(page, root, ["two.md"]);
      await tab(page, "one.md").click();
    } else {
      await tab(page, "two.md").click();
      await tab(page, "two.md").focus();
      await page.keyboard.press("ArrowLeft");
      await expect(tab(page, "one.md")).toBeFocused();
      await page.keyboard.press("Enter");
    }
    await expect(tab(page, "one.md")).toHaveAttribute("aria-selected", "true");
    await expect(activeEditor(page)).toBeFocused();
    expect(await caret(page), step).toEqual(where);
  }
});

test("closing from a tab's menu moves the active tab only when it was closed", async ({ page, bridge }) => {
  const rows: { item: RegExp; clicked: string; active: string; left: string[]; nowActive: string }[] = [
    { item: /^Close All to the Right/, clicked: "a", active: "a", left: ["a"], nowActive: "a" },
    { item: /^Close All to the Right/, clicked: "a", active: "c", left: ["a"], nowActive: "a" },
    { item: /^Close All to the Right/, clicked: "b", active: "a", left: ["a", "b"], nowActive: "a" },
    { item: /^Close Others/, clicked: "b", active: "b", left: ["b"], nowActive: "b" },
    { item: /^Close Others/, clicked: "b", active: "c", left: ["b"], nowActive: "b" },
  ];
  const files: Record<string, string> = {};
  rows.forEach((_, i) => ["a", "b", "c"].forEach((n) => (files[`${i}${n}.md`] = `${n}\n`)));
  const root = makeFolder(bridge, files);
  await openFolder(page, bridge, root);
  // Each row has files of its own, opened last; tabs left by earlier rows stay before them.
  for (const [i, row] of rows.entries()) {
    const name = (n: string) => `${i}${n}.md`;
    await openFiles(page, root, ["a", "b", "c"].map(name));
    await tab(page, name(row.active)).click();
    await tab(page, name(row.clicked)).click({ button: "right" });
    await page.getByRole("menuitem", { name: row.item }).click();
    const own = async () =>
      (await page.getByRole("tab").allTextContents()).map((t) => t.trim()).filter((t) => t.startsWith(String(i)));
    await expect.poll(own, JSON.stringify(row)).toEqual(row.left.map(name));
    await expect(tab(page, name(row.nowActive)), JSON.stringify(row)).toHaveAttribute("aria-selected", "true");
  }
});

test("Escape closes the open dialog or menu and nothing else", async ({ page }) => {
  const openers: [string, (p: Page) => Promise<void>][] = [
    ["recent files", (p) => p.keyboard.press("Control+r")],
    ["the export menu", (p) => p.getByRole("button", { name: "Export", exact: true }).click()],
  ];
  await activeEditor(page).click();
  await page.keyboard.press("Control+Shift+f");
  await expect(page.locator(".app")).toHaveClass(/focus-mode/);
  for (const [name, open] of openers) {
    await open(page);
    const overlay = page.locator('[role="dialog"], [role="menu"]');
    await expect(overlay, name).toHaveCount(1);
    await page.keyboard.press("Escape");
    await expect(overlay, name).toHaveCount(0);
    await expect(page.locator(".app"), name).toHaveClass(/focus-mode/);
  }
  await page.keyboard.press("Escape");
  await expect(page.locator(".app")).not.toHaveClass(/focus-mode/);
});

test("a button's tooltip is not shown over the menu it opens", async ({ page }) => {
  const button = page.getByRole("button", { name: "Export", exact: true });
  await expect(button).toHaveAttribute("title", "Export");
  await button.click();
  await expect(page.getByRole("menu")).toHaveCount(1);
  await expect(button).not.toHaveAttribute("title");
  await page.keyboard.press("Escape");
  await expect(page.getByRole("menu")).toHaveCount(0);
  await expect(button).toHaveAttribute("title", "Export");
});

test("the mode switch shows for Markdown only, and Export writes Markdown with its picture inside", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "plain.txt": "text\n", "note.md": "# Note\n\n![dot](dot.png)\n![gone](gone.png)\n" });
  writeFileSync(join(root, "dot.png"), Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
  await openFolder(page, bridge, root);
  const live = page.getByRole("button", { name: "Live", exact: true });
  await openFiles(page, root, ["plain.txt"]);
  await expect(live).toHaveCount(0);
  await page.getByRole("button", { name: "Export", exact: true }).click();
  await expect(page.getByRole("menuitem")).toHaveText(["Print", "PDF"]);
  await page.keyboard.press("Escape");
  await openFiles(page, root, ["note.md"]);
  await expect(live).toBeVisible();

  const exportAs = async (label: string, answer: string) => {
    await bridge.queueDialog(answer);
    await page.getByRole("button", { name: "Export", exact: true }).click();
    await page.getByRole("menuitem", { name: label }).click();
  };
  await exportAs("Markdown (images embedded)", join(root, "out.md"));
  await expect(status(page)).toHaveText(/^Exported with 1 image\(s\) embedded \(\d+ B\), 1 could not be read$/);
  const written = readFileSync(join(root, "out.md"), "utf8");
  expect(written).toContain("![dot](data:image/png;base64,iVBORw0KGgo=)");
  expect(written).toContain("![gone](gone.png)");

  await exportAs("Markdown (images embedded)", join(root, "NOTE.md"));
  await expect(status(page)).toHaveText("Not exported: that name is the note itself. Pick another name");
  expect(readFileSync(join(root, "note.md"), "utf8")).toContain("![dot](dot.png)");
});

test("a dropped picture goes into the open note, and a file handed over joins the tree", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "here.md": "here\n" });
  await openFolder(page, bridge, root);
  const picture = join(root, "photo.png");
  writeFileSync(picture, "\x89PNG");
  await bridge.emit("zudoze://drag-drop", { paths: [picture], position: { x: 10, y: 10 } });
  // The note open at start has no file yet, so the picture waits inside it.
  await expect(status(page)).toHaveText("Added 1 image(s) (embedded until you save)");

  // Another program writes a new note; a second launch hands it over.
  writeFileSync(join(root, "arrived.md"), "new\n");
  await bridge.post("/test/second-instance", JSON.stringify({ args: ["zudoze", "arrived.md"], cwd: root }));
  await expect(tab(page, "arrived.md")).toHaveAttribute("aria-selected", "true");
  await expect(page.locator(`.tree-file[data-path="${join(root, "arrived.md")}"]`)).toHaveClass(/active/);
});
