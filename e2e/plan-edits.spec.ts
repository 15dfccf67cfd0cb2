// Plan edits that must reach the file as the user makes them, against the test bridge: each case edits a
// plan with the mouse and keys, saves, and compares the file on disk (and after reopening where it counts).
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { basename, join } from "node:path";
import type { Page } from "@playwright/test";
import { expect, test, type Bridge } from "./fixtures";

const BLOCK = [
  "```zudoze-plan",
  "version: 1",
  "start: 2026-01-05",
  "workdays: [mon, tue, wed, thu, fri]",
  "holidays: []",
  "view: { zoom: day, critical: false }",
  "```",
].join("\n");

const TABLE = [
  "| #   | Task  | Start      | Days | %   | Resource | Notes |",
  "| --- | ----- | ---------- | ---- | --- | -------- | ----- |",
  "| 1   | Build | 2026-01-05 | 3    |     | Ann      |       |",
  "| 2   | Test  |            | 2    |     | Bob      |       |",
].join("\n");

/** The task table after the block, as a note may hold it; written as the plan writes it. */
const TABLE_AFTER = "# Launch\n\n" + BLOCK + "\n\nThe tasks:\n\n" + TABLE + "\n\nTail.\n";
const TABLE_BEFORE = "# Launch\n\n" + TABLE + "\n\n" + BLOCK + "\n";

function makeFolder(bridge: Bridge, files: Record<string, string>): string {
  const root = join(bridge.home, "notes");
  mkdirSync(root, { recursive: true });
  for (const [name, text] of Object.entries(files)) writeFileSync(join(root, name), text);
  return root;
}

const row = (page: Page, id: number) => page.locator(`.plan-view:visible .plan-trow[data-task-id="${id}"]`);
const status = (page: Page) => page.getByTestId("status-message");

async function openFolder(page: Page, bridge: Bridge, root: string) {
  await bridge.queueDialog(root);
  await page.getByRole("button", { name: "Open Folder", exact: true }).click();
  await expect(page.locator(".vault-picker-name")).toHaveText("notes");
}

// Until the note's tab is the active one, the plan showing may still be the previous tab's.
async function openNote(page: Page, path: string) {
  await page.locator(`.tree-file[data-path="${path}"]`).click();
  const name = new RegExp("^" + basename(path).replace(/[.*+?^${}()|[\]\\]/g, "\\$&"));
  await expect(page.getByRole("tab", { name })).toHaveAttribute("aria-selected", "true");
  await expect(page.locator(".plan-view:visible .plan-table")).toBeVisible();
}

async function save(page: Page, name: string) {
  await page.locator(".plan-view:visible .plan-pane-chart").click({ position: { x: 5, y: 200 } });
  await page.keyboard.press("Control+s");
  await expect(status(page)).toHaveText("Saved " + name);
}

const DETAIL_TABLES: [string, string][] = [
  ["without a Task column", "| Source | Notes | Who |\n| --- | --- | --- |\n| spec | none | Ann |"],
  ["with a Task column", "| # | Task | Days |\n| --- | --- | --- |\n| 9 | Intruder | 4 |"],
];

for (const [kind, table] of DETAIL_TABLES) {
  test(`a table (${kind}) typed into a task's details stays in the details`, async ({ page, bridge }) => {
    const root = makeFolder(bridge, { "launch.md": TABLE_AFTER });
    const path = join(root, "launch.md");
    await openFolder(page, bridge, root);
    await openNote(page, path);

    await row(page, 1).getByTitle("Add details / output").click();
    const dialog = page.getByRole("dialog", { name: "Details: Build" });
    await dialog.getByPlaceholder("What this task involves…").fill("Inputs:\n" + table);
    await dialog.getByRole("button", { name: "Save" }).click();
    await row(page, 2).locator('input[data-col="task"]').fill("Check");
    await save(page, "launch.md");

    const notes = "```zudoze-plan-notes\n## 1\n\n### Description\nInputs:\n" + table + "\n```";
    const expected = (name: string) =>
      TABLE_AFTER.replace(BLOCK, BLOCK + "\n\n" + notes).replace("| 2   | Test  |", "| 2   | " + name + " |");
    expect(readFileSync(path, "utf8")).toBe(expected("Check"));

    // Reopened, the plan has its own tasks, and the next edit leaves the details where they are.
    await page.reload();
    await openNote(page, path);
    await expect(page.locator(".plan-view .plan-trow")).toHaveCount(2);
    await expect(row(page, 1).locator('input[data-col="task"]')).toHaveValue("Build");
    await expect(row(page, 2).locator('input[data-col="task"]')).toHaveValue("Check");
    await row(page, 2).locator('input[data-col="task"]').fill("Ready");
    await save(page, "launch.md");
    expect(readFileSync(path, "utf8")).toBe(expected("Ready"));
  });
}

test("the % cell takes a press and the digits typed after it", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "launch.md": TABLE_BEFORE });
  const path = join(root, "launch.md");
  await openFolder(page, bridge, root);
  await openNote(page, path);

  await row(page, 2).locator(".plan-cell-pct").click();
  const field = row(page, 2).locator('input[data-col="percent"]');
  await expect(field).toBeFocused();
  await expect(field).toHaveCSS("text-align", "center");
  await page.keyboard.type("40");
  await expect(field).toHaveValue("40");
  await page.keyboard.press("Tab");
  await expect(row(page, 2).locator(".plan-cell-pct")).toHaveText("40%");
  await save(page, "launch.md");
  expect(readFileSync(path, "utf8")).toBe(TABLE_BEFORE.replace("| 2   | Test  |            | 2    |     |", "| 2   | Test  |            | 2    | 40  |"));
});

test("a column resize is saved with the width it ends at", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "launch.md": TABLE_BEFORE });
  const path = join(root, "launch.md");
  await openFolder(page, bridge, root);
  await openNote(page, path);

  const head = page.locator(".plan-view .plan-th-cell.plan-col-days");
  const before = (await head.boundingBox())!.width;
  const grip = (await head.locator(".plan-col-resize").boundingBox())!;
  await page.mouse.move(grip.x + grip.width / 2, grip.y + grip.height / 2);
  await page.mouse.down();
  await page.mouse.move(grip.x + grip.width / 2 + 20, grip.y + grip.height / 2, { steps: 2 });
  await page.mouse.move(grip.x + grip.width / 2 + 40, grip.y + grip.height / 2, { steps: 2 });
  await page.mouse.up();
  const after = Math.round(before + 40);
  await expect.poll(async () => Math.round((await head.boundingBox())!.width)).toBe(after);
  await save(page, "launch.md");
  expect(readFileSync(path, "utf8")).toMatch(new RegExp(`view: \\{ zoom: day, critical: false, cols: \\{ id: \\d+, task: \\d+, days: ${after}, `));

  await page.reload();
  await openNote(page, path);
  await expect.poll(async () => Math.round((await page.locator(".plan-view .plan-th-cell.plan-col-days").boundingBox())!.width)).toBe(after);
});

test("the export of a plan uses that plan's own Tasks or Resources mode", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "a.md": TABLE_BEFORE, "b.md": TABLE_BEFORE });
  await openFolder(page, bridge, root);
  await openNote(page, join(root, "a.md"));
  await openNote(page, join(root, "b.md"));
  await page.locator(".plan-view:visible").getByRole("button", { name: "Resources", exact: true }).click();

  const exportAs = async (label: string) => {
    await page.locator(".plan-view:visible").getByRole("button", { name: "Export", exact: true }).click();
    await page.getByRole("menuitem", { name: label }).click();
  };
  await page.getByRole("tab", { name: /^a\.md/ }).click();
  await exportAs("Excel");
  const dialog = page.getByRole("dialog", { name: "Export Plan" });
  await expect(dialog.getByRole("heading")).toHaveText("Export Plan (Excel)");
  await dialog.getByRole("button", { name: "Cancel" }).click();

  await page.getByRole("tab", { name: /^b\.md/ }).click();
  await bridge.queueDialog(join(root, "b-resources.html"));
  await exportAs("HTML");
  await expect(status(page)).toHaveText("Exported b-resources.html");
  await expect(dialog).toHaveCount(0);
});

test("a plan keeps its Resources mode when the editor area comes back after the Knowledge Base", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "a.md": TABLE_BEFORE, "b.md": TABLE_BEFORE });
  await openFolder(page, bridge, root);
  await openNote(page, join(root, "a.md"));
  await openNote(page, join(root, "b.md"));
  const modeButton = (name: string) => page.locator(".plan-view:visible").getByRole("button", { name, exact: true });
  await modeButton("Resources").click();
  await expect(modeButton("Resources")).toHaveClass(/\bactive\b/);

  const kb = page.getByRole("button", { name: "Knowledge Base", exact: true });
  await kb.click();
  await expect(page.locator(".plan-view")).toHaveCount(0);
  await kb.click();
  await expect(modeButton("Resources")).toHaveClass(/\bactive\b/);
  await page.getByRole("tab", { name: /^a\.md/ }).click();
  await expect(modeButton("Tasks")).toHaveClass(/\bactive\b/);

  await bridge.queueDialog(join(root, "a-plan.html"));
  await page.locator(".plan-view:visible").getByRole("button", { name: "Export", exact: true }).click();
  await page.getByRole("menuitem", { name: "HTML" }).click();
  await page.getByRole("dialog", { name: "Export Plan" }).getByRole("button", { name: "Cancel" }).click();
  await page.getByRole("tab", { name: /^b\.md/ }).click();
  await bridge.queueDialog(join(root, "b-resources.html"));
  await page.locator(".plan-view:visible").getByRole("button", { name: "Export", exact: true }).click();
  await page.getByRole("menuitem", { name: "HTML" }).click();
  await expect(status(page)).toHaveText("Exported b-resources.html");
});

test("the predecessor popover's field takes the keys typed after it opens", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "launch.md": TABLE_BEFORE });
  const path = join(root, "launch.md");
  await openFolder(page, bridge, root);
  await openNote(page, path);

  await row(page, 2).getByTitle("Set predecessor").click();
  const field = page.locator(".plan-pred-pop .plan-pred-input");
  await expect(field).toBeFocused();
  await page.keyboard.type("1");
  await expect(field).toHaveValue("1");
  await page.keyboard.press("Enter");
  await expect(field).toHaveCount(0);
  await save(page, "launch.md");
  expect(readFileSync(path, "utf8")).toBe(TABLE_BEFORE.replace("view: { zoom: day, critical: false }", "view: { zoom: day, critical: false }\ndeps: { 2: [{ on: 1, type: FS, lag: 0 }] }"));
});

test("an open task-name box closes on undo rather than rename the task the rows shift onto", async ({ page, bridge }) => {
  const rows = Array.from({ length: 16 }, (_, i) => `| ${i + 1} | Task ${i + 1} | | 1 | | | |`);
  const note = "# Many\n\n| # | Task | Start | Days | % | Resource | Notes |\n|---|---|---|---|---|---|---|\n" + rows.join("\n") + "\n\n" + BLOCK + "\n";
  const root = makeFolder(bridge, { "many.md": note });
  const path = join(root, "many.md");
  await openFolder(page, bridge, root);
  await openNote(page, path);

  await row(page, 7).locator(".plan-row-num > span").click();
  await page.keyboard.press("Delete");
  await expect(row(page, 14).locator('input[data-col="task"]')).toHaveValue("Task 15");
  await row(page, 14).locator('input[data-col="task"]').click();
  await page.keyboard.press("Control+z");
  await expect(row(page, 14).locator('input[data-col="task"]')).toHaveValue("Task 14");
  await expect(row(page, 14).locator('input[data-col="task"]')).not.toBeFocused();
  await page.keyboard.type(" edited");
  await page.keyboard.press("Enter");
  await save(page, "many.md");
  const saved = readFileSync(path, "utf8");
  expect(saved).not.toContain("edited");
  expect(saved).toMatch(/\| 14 +\| Task 14 +\|/);
  expect(saved).toMatch(/\| 15 +\| Task 15 +\|/);
});
