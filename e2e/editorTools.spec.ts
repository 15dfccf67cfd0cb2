// The editor's tools as a user reaches them, against the test bridge: Ctrl+F
// and the find box, the outline's jump to a heading, and the insert-image dialog.
import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { expect, test, type Bridge } from "./fixtures";

async function openNote(page: Page, bridge: Bridge, name: string, text: string): Promise<string> {
  const root = join(bridge.home, "notes");
  mkdirSync(root, { recursive: true });
  const path = join(root, name);
  writeFileSync(path, text);
  await bridge.queueDialog(root);
  await page.getByRole("button", { name: "Open Folder", exact: true }).click();
  await page.locator(`.tree-file[data-path="${path}"]`).click();
  await expect(page.getByTestId("status-path")).toHaveText(path);
  return path;
}

const editor = (page: Page) => page.locator(".editor-pane:not([hidden]) .cm-content");

test("Ctrl+F opens the find box; it counts, replaces all after asking, and Escape closes it", async ({ page, bridge }) => {
  const path = await openNote(page, bridge, "fruit.md", "banana split\n");
  await editor(page).click();
  await page.keyboard.press("Control+f");
  const box = page.getByRole("dialog", { name: "Find and replace" });
  await expect(box).toBeVisible();
  await expect(page.locator("#jf-find")).toBeFocused();
  await page.keyboard.type("a");
  await expect(box.locator(".jf-count")).toHaveText("1 / 3");
  await expect(page.locator(".cm-searchMatch")).toHaveCount(3);
  await page.keyboard.press("Enter");
  await expect(box.locator(".jf-count")).toHaveText("2 / 3");
  await page.locator("#jf-replace").fill("o");
  await box.getByRole("button", { name: "Replace all" }).click();
  await expect(box.locator(".jf-confirm")).toContainText("Replace all 3 matches with “o”?");
  await box.getByRole("button", { name: "Replace 3" }).click();
  await expect(editor(page)).toContainText("bonono split");
  await page.keyboard.press("Escape");
  await expect(box).toBeHidden();
  await expect(page.locator(".cm-searchMatch")).toHaveCount(0);
  await page.keyboard.press("Control+s");
  await expect.poll(() => readFileSync(path, "utf8")).toBe("bonono split\n");
});

test("the outline lists the headings and a click jumps to one", async ({ page, bridge }) => {
  const filler = Array.from({ length: 80 }, (_, i) => `line ${i}`).join("\n");
  await openNote(page, bridge, "long.md", `# Start\n${filler}\n## Middle part\n${filler}\n## **Last** bit\n${filler}\n`);
  await editor(page).click();
  await page.keyboard.press("Control+Shift+I");
  const panel = page.getByRole("complementary", { name: "Outline" });
  await expect(panel.locator(".outline-label")).toHaveText(["Start", "Middle part", "Last bit"]);
  // The first time too, the keyboard lands on a row.
  await expect(panel.locator(".outline-row").first()).toBeFocused();
  await panel.locator(".outline-row", { hasText: "Last bit" }).click();
  await expect(panel).toBeHidden();
  await expect(page.locator(".cm-outline-flash")).toContainText("Last");
  await expect(page.locator(".editor-pane:not([hidden]) .cm-activeLine")).toContainText("Last bit");
});

test("the insert-image dialog inserts a link whose alt text keeps its brackets", async ({ page, bridge }) => {
  await openNote(page, bridge, "pics.md", "Intro\n");
  await editor(page).click();
  await page.keyboard.press("Control+End");
  await page.getByRole("button", { name: "Image", exact: true }).click();
  const dialog = page.getByRole("dialog", { name: "Insert image" });
  await expect(dialog).toBeVisible();
  await expect(dialog.getByPlaceholder("description")).toBeFocused();
  await page.keyboard.type("a [b] c");
  await dialog.getByPlaceholder("image.png or https://…").fill("my pic.png");
  await page.keyboard.press("Enter");
  await expect(dialog).toBeHidden();
  await expect(editor(page)).toContainText("![a \\[b\\] c](<my pic.png>)");
});

test("an HTML file's outline comes from its preview, and from its source in the split view", async ({ page, bridge }) => {
  await openNote(page, bridge, "page.html", "<h1>Top</h1><p>x</p><h2>Below &amp; more</h2>\n");
  await page.keyboard.press("Control+Shift+I");
  const panel = page.getByRole("complementary", { name: "Outline" });
  await expect(panel.locator(".outline-label")).toHaveText(["Top", "Below & more"]);
  // A press elsewhere in the editor area closes a floating outline.
  await page.getByRole("button", { name: "Split" }).click();
  await expect(panel).toBeHidden();
  await page.keyboard.press("Control+Shift+I");
  await expect(panel.locator(".outline-label")).toHaveText(["Top", "Below & more"]);
});
