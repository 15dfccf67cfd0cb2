// Plan exports as a user runs them from the export menu, against the test bridge: the column dialog, the
// saved HTML page opened on its own with every outside request blocked, the workbook, and resources mode.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Browser, Page } from "@playwright/test";
import { expect, test, type Bridge } from "./fixtures";

const PLAN = [
  "# Launch",
  "",
  "| # | Task | Start | Days | % | Resource | Notes | Risk |",
  "| --- | --- | --- | --- | --- | --- | --- | --- |",
  "| 1 | Phase <b>one</b> | | | | | | |",
  "| 2 | Build </script><img src=x onerror=alert(1)> | 2026-01-05 | 3 | 50 | Ann | first | low |",
  "| 3 | Review | 2026-01-07 | 3 | 0 | Ann, Bob | | |",
  "| 4 | Ship | | 0 | | | | |",
  "",
  "```zudoze-plan",
  "version: 1",
  "start: 2026-01-05",
  "workdays: [mon, tue, wed, thu, fri]",
  "holidays: []",
  "tree: { 1: [2, 3] }",
  "deps: { 4: [{ on: 3, type: FS }] }",
  "view: { zoom: day, critical: false, hidden: [notes] }",
  "```",
  "",
].join("\n");

async function openPlan(page: Page, bridge: Bridge): Promise<string> {
  const root = join(bridge.home, "notes");
  mkdirSync(root, { recursive: true });
  writeFileSync(join(root, "launch.md"), PLAN);
  await bridge.queueDialog(root);
  await page.getByRole("button", { name: "Open Folder", exact: true }).click();
  await page.locator(`.tree-file[data-path="${join(root, "launch.md")}"]`).click();
  await expect(page.locator(".plan-view .plan-table")).toBeVisible();
  return root;
}

async function exportAs(page: Page, label: "Excel" | "HTML") {
  await page.locator(".plan-view").getByRole("button", { name: "Export", exact: true }).click();
  await page.getByRole("menuitem", { name: label }).click();
}

/** Opens a saved page with nothing but its own text; any other request is blocked and recorded. */
async function openStandalone(browser: Browser, html: string) {
  const context = await browser.newContext({ viewport: { width: 1280, height: 700 } });
  const outside: string[] = [];
  await context.route("**/*", (route) => {
    outside.push(route.request().url());
    return route.abort();
  });
  const page = await context.newPage();
  const errors: string[] = [];
  page.on("pageerror", (e) => errors.push(e.message));
  page.on("dialog", (d) => {
    errors.push("dialog: " + d.message());
    void d.dismiss();
  });
  await page.setContent(html);
  return { page, outside, errors, close: () => context.close() };
}

const status = (page: Page) => page.getByTestId("status-message");

test("HTML export: the dialog picks columns and zoom, and the page stands alone", async ({ page, bridge, browser }) => {
  const root = await openPlan(page, bridge);
  await exportAs(page, "HTML");
  const dialog = page.getByRole("dialog", { name: "Export Plan" });
  await expect(dialog.getByRole("heading")).toHaveText("Export Plan (HTML)");
  await expect(dialog.getByRole("checkbox", { name: "Task" })).toBeDisabled();
  await expect(dialog.getByRole("checkbox", { name: "Notes" })).not.toBeChecked();
  await expect(dialog.getByRole("checkbox", { name: "Risk" })).toBeChecked();
  await dialog.getByRole("checkbox", { name: "Predecessor" }).uncheck();
  await expect(dialog.getByRole("group", { name: "Timeline" }).getByRole("button", { name: "Day" })).toHaveAttribute("aria-pressed", "true");
  await dialog.getByRole("button", { name: "Week" }).click();
  const out = join(root, "launch.html");
  await bridge.queueDialog(out);
  await dialog.getByRole("button", { name: "Export" }).click();
  await expect(status(page)).toHaveText("Exported launch.html");
  await expect(dialog).toHaveCount(0);

  const saved = openStandalone(browser, readFileSync(out, "utf8"));
  const { page: view, outside, errors, close } = await saved;
  await expect(view).toHaveTitle("launch: Plan");
  await expect(view.locator(".plan-thead .plan-th-cell")).toHaveText(["Task", "Days", "Start", "End", "%", "Resource", "Risk"]);
  await expect(view.locator(".plan-trow")).toHaveCount(4);
  // Names from the note are text, never markup.
  await expect(view.locator(".plan-trow").nth(0).locator(".plan-name-cell")).toHaveText("Phase <b>one</b>");
  await expect(view.locator(".plan-trow").nth(1).locator(".plan-name-cell")).toHaveText("Build </script><img src=x onerror=alert(1)>");
  await expect(view.locator("img")).toHaveCount(0);
  await expect(view.locator('[data-zoom="week"]')).toHaveClass(/active/);
  await expect(view.locator(".plan-gantt-body .plan-bar")).toHaveCount(2);
  // The styles travel inside the page.
  await expect(view.locator(".plan-trow").first()).toHaveCSS("display", "flex");
  // Build ended in January 2026 at 50 %: overdue, drawn in the overdue colours.
  await expect(view.locator(".plan-gantt-body .plan-bar").first()).toHaveCSS("fill", "rgb(251, 227, 225)");
  await expect(view.locator(".plan-gantt-body .plan-summary")).toHaveCount(1);
  await expect(view.locator(".plan-gantt-body .plan-milestone")).toHaveCount(1);
  await expect(view.locator(".plan-gantt-body .plan-dep-link")).toHaveCount(1);

  // Collapsing the phase hides its rows in both panes; a second click on a selected row clears it.
  await view.locator("[data-collapse='1']").click();
  await expect(view.locator(".plan-trow")).toHaveCount(2);
  await expect(view.locator(".plan-gantt-body .plan-bar")).toHaveCount(0);
  await view.locator(".plan-trow").nth(1).click();
  await expect(view.locator(".plan-trow.selected")).toHaveCount(1);
  await expect(view.locator(".plan-row-selected")).toHaveCount(1);
  await view.locator(".plan-trow").nth(1).click();
  await expect(view.locator(".plan-trow.selected")).toHaveCount(0);
  await view.locator('[data-zoom="month"]').click();
  await expect(view.locator(".plan-axis-tick")).toHaveCount(0);

  expect(errors).toEqual([]);
  expect(outside).toEqual([]);
  await close();
});

test("Excel export writes a workbook; resources mode skips the dialog", async ({ page, bridge, browser }) => {
  const root = await openPlan(page, bridge);
  await exportAs(page, "Excel");
  const dialog = page.getByRole("dialog", { name: "Export Plan" });
  await expect(dialog.getByRole("heading")).toHaveText("Export Plan (Excel)");
  await bridge.queueDialog(join(root, "launch.xlsx"));
  await dialog.getByRole("button", { name: "Export" }).click();
  await expect(status(page)).toHaveText("Exported launch.xlsx");
  expect(readFileSync(join(root, "launch.xlsx")).subarray(0, 2).toString()).toBe("PK");

  // Cancelling the save dialog.
  await exportAs(page, "Excel");
  await bridge.queueDialog(null);
  await dialog.getByRole("button", { name: "Export" }).click();
  await expect(status(page)).toHaveText("Export cancelled");

  await page.getByRole("button", { name: "Resources", exact: true }).click();
  await bridge.queueDialog(join(root, "launch-resources.html"));
  await exportAs(page, "HTML");
  await expect(status(page)).toHaveText("Exported launch-resources.html");
  await expect(dialog).toHaveCount(0);
  const { page: view, outside, errors, close } = await openStandalone(browser, readFileSync(join(root, "launch-resources.html"), "utf8"));
  await expect(view.locator(".plan-rsrc-row.group .plan-rsrc-gname")).toHaveText(["Ann", "Bob", "(Unassigned)"]);
  await expect(view.locator(".plan-rsrc-row.group").first().locator(".plan-rsrc-gstat")).toHaveText("6d · 2 · ⚠");
  await expect(view.locator(".plan-conflict-rect")).toHaveCount(2);
  await expect(view.locator(".plan-dep-link")).toHaveCount(0);
  expect(errors).toEqual([]);
  expect(outside).toEqual([]);
  await close();
});
