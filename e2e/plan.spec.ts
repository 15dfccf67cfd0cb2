// A plan note as a new user works it, against the test bridge: the note opens as a plan, a task is added
// and indented, a dependency moves its bar, undo takes the change back, the plan is saved and reopened.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { expect, test, type Bridge } from "./fixtures";

const PLAN = [
  "# Launch",
  "",
  "| # | Task | Start | Days | % | Resource | Notes |",
  "| --- | --- | --- | --- | --- | --- | --- |",
  "| 1 | Build | 2026-01-05 | 3 | | Ann | |",
  "| 2 | Test | | 2 | | Bob | |",
  "| 3 | Ship | | 1 | | | |",
  "",
  "```zudoze-plan",
  "version: 1",
  "start: 2026-01-05",
  "workdays: [mon, tue, wed, thu, fri]",
  "holidays: []",
  "view: { zoom: day, critical: false }",
  "```",
  "",
].join("\n");

function makeFolder(bridge: Bridge, files: Record<string, string>): string {
  const root = join(bridge.home, "notes");
  mkdirSync(root, { recursive: true });
  for (const [name, text] of Object.entries(files)) writeFileSync(join(root, name), text);
  return root;
}

const row = (page: Page, id: number) => page.locator(`.plan-view .plan-trow[data-task-id="${id}"]`);
const bar = (page: Page, id: number) => page.locator(`.plan-view .plan-bar-g[data-task-id="${id}"] .plan-bar`);
const barLeft = async (page: Page, id: number) => (await bar(page, id).boundingBox())!.x;

async function openPlanFolder(page: Page, bridge: Bridge, root: string) {
  await bridge.queueDialog(root);
  await page.getByRole("button", { name: "Open Folder", exact: true }).click();
  await expect(page.locator(".vault-picker-name")).toHaveText("notes");
}

async function openPlan(page: Page, bridge: Bridge, root: string, path: string) {
  await openPlanFolder(page, bridge, root);
  await page.locator(`.tree-file[data-path="${path}"]`).click();
  await expect(page.locator(".plan-view .plan-table")).toBeVisible();
}

test("a plan note: add a task, indent it, set a dependency, undo, save and reopen", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "launch.md": PLAN });
  const path = join(root, "launch.md");
  await openPlan(page, bridge, root, path);
  await expect(page.locator(".plan-view .plan-trow")).toHaveCount(3);

  // Add a task below "Test" and indent it under it.
  await row(page, 2).locator(".plan-row-num span").click();
  await page.getByRole("button", { name: "Add task", exact: true }).click();
  await expect(page.locator(".plan-view .plan-trow")).toHaveCount(4);
  await expect(row(page, 3).locator('input[data-col="task"]')).toHaveValue("New task");
  await expect(row(page, 3)).toHaveClass(/selected/);
  await page.getByRole("button", { name: "Indent (→)" }).click();
  await expect(row(page, 2)).toHaveClass(/summary/);

  // Edits within 450 ms of each other make one undo step; the dependency is meant to be a step of its own.
  await page.waitForTimeout(500);
  // A finish-to-start dependency on "Build" moves the new task's bar to after Build's end.
  const before = await barLeft(page, 3);
  const pred = row(page, 3).locator('input[data-col="predecessor"]');
  await pred.click();
  await pred.fill("1");
  await pred.press("Tab");
  await expect(pred).toHaveValue("1");
  await expect.poll(() => barLeft(page, 3)).toBeGreaterThan(before + 2 * 30);

  // Undo goes through the shell: the dependency goes and the bar comes back.
  await page.locator(".plan-view .plan-pane-chart").click({ position: { x: 5, y: 200 } });
  await page.keyboard.press("Control+z");
  await expect(pred).toHaveValue("");
  await expect.poll(() => barLeft(page, 3)).toBe(before);
  await page.keyboard.press("Control+y");
  await expect(pred).toHaveValue("1");

  await page.keyboard.press("Control+s");
  await expect(page.getByTestId("status-message")).toHaveText("Saved launch.md");
  const saved = readFileSync(path, "utf8");
  expect(saved).toContain("| 3   | New task |");
  expect(saved).toContain("tree: { 2: [3] }");
  expect(saved).toContain("deps: { 3: [{ on: 1, type: FS, lag: 0 }] }");
  expect(saved.startsWith("# Launch\n\n")).toBe(true);

  // Reopened, the plan reads back as it was saved.
  await page.reload();
  await page.locator(`.tree-file[data-path="${path}"]`).click();
  await expect(page.locator(".plan-view .plan-trow")).toHaveCount(4);
  await expect(row(page, 3).locator('input[data-col="predecessor"]')).toHaveValue("1");
});

test("a new plan from the tab bar, and a note that cannot be read as a plan shown as text", async ({ page, bridge }) => {
  await page.getByRole("button", { name: "New file" }).click();
  await page.getByRole("menuitem", { name: /Project Plan/ }).click();
  await expect(page.getByRole("tab", { name: /^project-plan-\d+\.md/ })).toBeVisible();
  await expect(page.locator(".plan-view .plan-trow")).toHaveCount(6);
  await expect(row(page, 2).locator(".plan-name")).toHaveValue("Kickoff");

  const root = makeFolder(bridge, { "broken.md": "| Name |\n| --- |\n| a |\n\n```zudoze-plan\nstart: 2026-01-05\n```\n" });
  await openPlanFolder(page, bridge, root);
  await page.locator(`.tree-file[data-path="${join(root, "broken.md")}"]`).click();
  await expect(page.locator(".plan-unreadable")).toContainText(`Can't open as a plan: the task table has no "Task" column`);
  await page.getByRole("button", { name: "Edit the source" }).click();
  // The source shows the note's own table (drawn, as a note opening with a table is) and its plan block.
  const source = page.locator(".editor-pane:not([hidden]) .cm-content");
  await expect(source.locator("table")).toContainText("Name");
  await expect(source).toContainText("start: 2026-01-05");
  await expect(page.locator(".plan-source-hint")).toHaveText("This file has a ```zudoze-plan block");
  await page.getByRole("button", { name: "Open as Plan" }).click();
  await expect(page.locator(".plan-unreadable")).toBeVisible();
});

test("dragging a bar moves its task by whole days, and the row menu inserts above", async ({ page, bridge }) => {
  const root = makeFolder(bridge, { "launch.md": PLAN });
  const path = join(root, "launch.md");
  await openPlan(page, bridge, root, path);

  // Day zoom draws 30 px a day: 2.4 days' worth of pixels is a move of 2 days. The chart opens at today,
  // so the bar is brought into view first.
  await bar(page, 3).scrollIntoViewIfNeeded();
  const box = (await bar(page, 3).boundingBox())!;
  await page.mouse.move(box.x + box.width / 2, box.y + box.height / 2);
  await page.mouse.down();
  await page.mouse.move(box.x + box.width / 2 + 36, box.y + box.height / 2, { steps: 4 });
  await page.mouse.move(box.x + box.width / 2 + 72, box.y + box.height / 2, { steps: 4 });
  await page.mouse.up();
  // Ship starts with the project on 2026-01-05; moved two days it gets its own start.
  await expect(row(page, 3).locator('input[data-col="start"]')).toHaveValue("2026-01-07");

  await row(page, 2).locator(".plan-row-num span").click({ button: "right" });
  await page.getByRole("menu").getByRole("button", { name: "Insert above" }).click();
  await expect(page.locator(".plan-view .plan-trow")).toHaveCount(4);
  await expect(row(page, 2).locator('input[data-col="task"]')).toHaveValue("New task");
  await expect(row(page, 3).locator('input[data-col="task"]')).toHaveValue("Test");
});
