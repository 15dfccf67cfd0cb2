// A new user writes a note in live mode: a heading, a list, a task and a
// table; edits a table cell in place, undoes the edit, and saves. The saved
// file holds exactly the Markdown they expect.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { expect, test, type Bridge } from "./fixtures";

const editor = (page: Page) => page.locator(".editor-pane:not([hidden]) .cm-content");

async function openNote(page: Page, bridge: Bridge, text: string): Promise<string> {
  const root = join(bridge.home, "notes");
  mkdirSync(root, { recursive: true });
  const path = join(root, "note.md");
  writeFileSync(path, text);
  await bridge.queueDialog(root);
  await page.getByRole("button", { name: "Open Folder", exact: true }).click();
  await page.locator(`.tree-file[data-path="${path}"]`).click();
  await expect(page.getByTestId("status-path")).toHaveText(path);
  return path;
}

async function saved(page: Page, path: string, expected: string) {
  await page.keyboard.press("Control+s");
  await expect.poll(() => readFileSync(path, "utf8")).toBe(expected);
  // The save is over once the tab is clean again; the next edit comes after it.
  await expect(page.locator('[role="tab"][aria-selected="true"] .tab-dirty')).toHaveCount(0);
}

test("a new user types a heading, a list, a task and a table, edits a cell and undoes it", async ({ page, bridge }) => {
  const path = await openNote(page, bridge, "");
  await editor(page).click();
  await page.keyboard.type("# Shopping\n");
  // Away from the caret the heading shows without its marks.
  await expect(page.locator(".cm-md-h1")).toHaveText("Shopping");

  // Enter continues the list; on an empty item it ends the list.
  await page.keyboard.type("- milk\nbread\n[ ] call Anna\n\n\n");
  await expect(page.locator(".cm-md-bullet")).toHaveCount(2);
  await expect(page.locator(".cm-md-task-open")).toHaveCount(1);
  await page.keyboard.type("| Item | Qty |\n| --- | --- |\n| eggs | 6 |\n\nEnd");
  const table = page.locator(".cm-md-tableblock table");
  await expect(table.locator("td .cm-md-tablecell").first()).toHaveText("eggs");
  await saved(page, path, "# Shopping\n- milk\n- bread\n- [ ] call Anna\n\n| Item | Qty |\n| --- | --- |\n| eggs | 6 |\n\nEnd");

  // Click into the quantity cell, replace it, and see the note follow.
  const qty = table.locator("td .cm-md-tablecell").nth(1);
  await qty.click();
  await expect(qty).toBeFocused();
  await page.keyboard.press("End");
  await page.keyboard.type("0 | dozen");
  await expect(qty).toBeFocused();
  await saved(page, path, "# Shopping\n- milk\n- bread\n- [ ] call Anna\n\n| Item | Qty |\n| --- | --- |\n| eggs | 60 \\| dozen |\n\nEnd");

  // Undo in the cell is the editor's undo: the note goes back and the cell keeps the focus.
  await qty.click();
  await page.keyboard.press("Control+z");
  await expect(qty).toHaveText("6");
  await expect(page.locator(".cm-md-tablecell:focus")).toHaveText("6");
  await saved(page, path, "# Shopping\n- milk\n- bread\n- [ ] call Anna\n\n| Item | Qty |\n| --- | --- |\n| eggs | 6 |\n\nEnd");

  // The task box toggles the marker.
  await page.locator(".cm-md-task").click();
  await expect(page.locator(".cm-md-task-checked")).toHaveCount(1);
  await saved(page, path, "# Shopping\n- milk\n- bread\n- [x] call Anna\n\n| Item | Qty |\n| --- | --- |\n| eggs | 6 |\n\nEnd");
});

test("table controls change the structure and keep every typed cell", async ({ page, bridge }) => {
  // The second body row is longer than the header: a structural edit widens the header instead of dropping "x".
  const path = await openNote(page, bridge, "| A | B |\n| --- | --- |\n| 1 | 2 |\n| 3 | 4 | x |\n\nend\n");
  await editor(page).click();
  await page.keyboard.press("Control+End");
  const block = page.locator(".cm-md-tableblock");
  await block.locator(".cm-md-tbl-addrow").dispatchEvent("mousedown");
  await saved(page, path, "| A | B |  |\n| --- | --- | --- |\n| 1 | 2 |  |\n| 3 | 4 | x |\n|  |  |  |\n\nend\n");
  await block.locator(".cm-md-tbl-addcol").dispatchEvent("mousedown");
  await saved(page, path, "| A | B |  | Column |\n| --- | --- | --- | --- |\n| 1 | 2 |  |  |\n| 3 | 4 | x |  |\n|  |  |  |  |\n\nend\n");
  await block.locator("th").first().locator(".cm-md-tbl-del").dispatchEvent("mousedown");
  await saved(page, path, "| B |  | Column |\n| --- | --- | --- |\n| 2 |  |  |\n| 4 | x |  |\n|  |  |  |\n\nend\n");
  await block.locator("tbody tr").last().locator(".cm-md-tbl-delrow").dispatchEvent("mousedown");
  await saved(page, path, "| B |  | Column |\n| --- | --- | --- |\n| 2 |  |  |\n| 4 | x |  |\n\nend\n");

  // Tab moves to the next cell; Shift+Enter writes a line break as <br>; a pipe is escaped.
  const first = block.locator("td .cm-md-tablecell").first();
  await first.click();
  await page.keyboard.press("End");
  await page.keyboard.type("a|b");
  await page.keyboard.press("Shift+Enter");
  await page.keyboard.type("c");
  await page.keyboard.press("Tab");
  await expect(block.locator("td .cm-md-tablecell").nth(1)).toBeFocused();
  await saved(page, path, "| B |  | Column |\n| --- | --- | --- |\n| 2a\\|b<br>c |  |  |\n| 4 | x |  |\n\nend\n");
  // Rendered again once the cell loses the focus: the line break shows, the pipe is plain.
  await expect(first).toHaveText("2a|b\nc");
});

test("a cell opens at the letter clicked, and a column moves by its handle", async ({ page, bridge }) => {
  const path = await openNote(page, bridge, "| A | B | C |\n| --- | --- | --- |\n| **bold** | 2 | 3 |\n\nend\n");
  await editor(page).click();
  await page.keyboard.press("Control+End");
  const block = page.locator(".cm-md-tableblock");
  // A click in the middle of the bold word puts the caret between its letters, after the marks.
  const strong = block.locator("td strong");
  const box = (await strong.boundingBox())!;
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await expect(block.locator("td .cm-md-tablecell").first()).toBeFocused();
  await page.keyboard.type("X");
  await expect.poll(() => page.locator("td .cm-md-tablecell").first().textContent()).toMatch(/^\*\*b\w*X\w+\*\*$/);
  await page.keyboard.press("Enter");

  // Drag the first column's handle onto the third column: the order becomes B, C, A.
  const handle = block.locator("th").first().locator(".cm-md-tbl-colctrl");
  const from = (await handle.boundingBox())!;
  const to = (await block.locator("th").nth(2).boundingBox())!;
  await page.mouse.move(from.x + 4, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(to.x + to.width / 2, to.y + to.height / 2, { steps: 5 });
  await page.mouse.up();
  await expect.poll(async () => (await block.locator("th .cm-md-tablecell").allTextContents()).join(",")).toBe("B,C,A");
  await page.keyboard.press("Control+s");
  await expect.poll(() => readFileSync(path, "utf8")).toMatch(/^\| B \| C \| A \|\n\| --- \| --- \| --- \|\n\| 2 \| 3 \| \*\*b\w*X\w+\*\* \|\n\nend\n$/);
});

test("the toolbar works on the cell being edited: pressed state, bold, line break, and no heading menu", async ({ page, bridge }) => {
  const path = await openNote(page, bridge, "| A | B |\n| --- | --- |\n| **bold** | plain |\n\nend\n");
  await editor(page).click();
  await page.keyboard.press("Control+End");
  const block = page.locator(".cm-md-tableblock");
  const toolbar = page.getByRole("toolbar", { name: "Formatting" });
  const bold = toolbar.getByRole("button", { name: "Bold (Ctrl+B)" });

  // The caret in the bold word: Bold shows as pressed; the heading menu is not for cells.
  await block.locator("td strong").click();
  await expect(block.locator("td .cm-md-tablecell").first()).toBeFocused();
  await expect(bold).toHaveAttribute("aria-pressed", "true");
  await expect(toolbar.getByRole("button", { name: /^Heading level/ })).toBeDisabled();

  // Select the plain word and press Bold: the cell's text is marked and keeps the focus.
  const plain = block.locator("td .cm-md-tablecell").nth(1);
  await plain.click();
  await plain.selectText();
  await expect(bold).toHaveAttribute("aria-pressed", "false");
  await bold.click();
  await expect(plain).toBeFocused();
  await expect(plain).toHaveText("**plain**");
  await expect(bold).toHaveAttribute("aria-pressed", "true");

  // The cell's own line break button.
  await page.keyboard.press("End");
  await toolbar.getByRole("button", { name: "Line break in cell (Shift+Enter)" }).click();
  await page.keyboard.type("two");
  await saved(page, path, "| A | B |\n| --- | --- |\n| **bold** | **plain**<br>two |\n\nend\n");
});

test("keys and tools used while a cell is edited act on that cell and nowhere else", async ({ page, bridge }) => {
  await page.evaluate(() => localStorage.setItem("zudoze.tokenGen", JSON.stringify({ kind: "hex", length: 8 })));
  await page.reload();
  await expect(page.getByRole("button", { name: "Open Folder", exact: true })).toBeVisible();
  const path = await openNote(page, bridge, "Intro\n\n| A | B | C | D | E |\n| --- | --- | --- | --- | --- |\n| one | two | three | four | five |\n\nend\n");
  await editor(page).click();
  await page.keyboard.press("Control+End");
  const block = page.locator(".cm-md-tableblock");
  const toolbar = page.getByRole("toolbar", { name: "Formatting" });
  const cases: [string, () => Promise<void>, RegExp][] = [
    [
      "Ctrl+A selects the cell's text only",
      async () => {
        await page.keyboard.press("Control+a");
        await page.keyboard.type("X");
      },
      /^X$/,
    ],
    ["Shift+Enter at the end stores one line break", () => page.keyboard.press("Shift+Enter"), /^two<br>$/],
    ["Ctrl+Shift+G puts a token into the cell", () => page.keyboard.press("Control+Shift+G"), /^three[0-9a-f]{8}$/],
    [
      "the token button puts a token into the cell",
      () => toolbar.getByRole("button", { name: "Generate password / token (Ctrl+Shift+G)" }).click(),
      /^four[0-9a-f]{8}$/,
    ],
    [
      "the Image button's dialog inserts into the cell",
      async () => {
        await toolbar.getByRole("button", { name: "Image", exact: true }).click();
        const dialog = page.getByRole("dialog", { name: "Insert image" });
        await page.keyboard.type("pic");
        await dialog.getByPlaceholder("image.png or https://…").fill("p.png");
        await page.keyboard.press("Enter");
        await expect(dialog).toBeHidden();
      },
      /^five!\[pic\]\(p\.png\)$/,
    ],
  ];
  for (const [i, [name, act, want]] of cases.entries()) {
    await test.step(name, async () => {
      const cell = block.locator("td .cm-md-tablecell").nth(i);
      await cell.click();
      await expect(cell).toBeFocused();
      await page.keyboard.press("End");
      await act();
      await page.keyboard.press("Control+s");
      await expect
        .poll(() => {
          const text = readFileSync(path, "utf8");
          const row = text.split("\n")[4] ?? "";
          return text.startsWith("Intro\n\n| A |") && text.endsWith("|\n\nend\n") && want.test(row.slice(2, -2).split(" | ")[i] ?? "");
        })
        .toBe(true);
    });
  }

  await test.step("an image for a cell whose table changed meanwhile is not inserted, and the status says why", async () => {
    await block.locator("td .cm-md-tablecell").first().click();
    await toolbar.getByRole("button", { name: "Image", exact: true }).click();
    const dialog = page.getByRole("dialog", { name: "Insert image" });
    await dialog.getByPlaceholder("image.png or https://…").fill("late.png");
    await block.locator(".cm-md-tbl-addrow").dispatchEvent("mousedown");
    await dialog.getByRole("button", { name: "Insert", exact: true }).click();
    await expect(page.getByTestId("status-message")).toHaveText("The table changed, so the image was not inserted");
    await page.keyboard.press("Control+s");
    await expect.poll(() => readFileSync(path, "utf8")).toContain("\n|  |  |  |  |  |\n\nend\n");
    expect(readFileSync(path, "utf8")).not.toContain("late.png");
  });
});

test("rows and columns added to a table inside a list item keep it there", async ({ page, bridge }) => {
  const path = await openNote(page, bridge, "- item\n\n  | A | B |\n  | --- | --- |\n  | 1 | 2 |\n- next\n");
  await editor(page).click();
  await page.keyboard.press("Control+End");
  const block = page.locator(".cm-md-tableblock");
  await block.locator(".cm-md-tbl-addrow").dispatchEvent("mousedown");
  await saved(page, path, "- item\n\n  | A | B |\n  | --- | --- |\n  | 1 | 2 |\n  |  |  |\n- next\n");
  await block.locator(".cm-md-tbl-addcol").dispatchEvent("mousedown");
  await saved(page, path, "- item\n\n  | A | B | Column |\n  | --- | --- | --- |\n  | 1 | 2 |  |\n  |  |  |  |\n- next\n");
});
