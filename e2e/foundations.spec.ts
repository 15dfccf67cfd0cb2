// The shell's foundations in the real page against the test bridge: theme
// and font stack choices, and the status bar's message after a save.
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, test } from "./fixtures";

const rootStyle = (page: import("@playwright/test").Page) =>
  page.evaluate(() => {
    const html = document.documentElement;
    const body = getComputedStyle(document.body);
    return {
      theme: html.getAttribute("data-theme"),
      fontStack: html.getAttribute("data-font-stack"),
      background: body.backgroundColor,
      font: body.fontFamily,
    };
  });

test("a theme and a font stack change what the page shows and survive a reload", async ({ page }) => {
  const themeButton = page.getByRole("button", { name: "Cycle color theme" });
  const fontButton = page.getByRole("button", { name: "Cycle font stack" });

  // Nothing stored: the clean theme and the system stack.
  await expect(themeButton).toHaveText("Clean");
  await expect(fontButton).toHaveText("System");
  let style = await rootStyle(page);
  expect(style).toMatchObject({ theme: "clean", fontStack: "system", background: "rgb(255, 255, 255)" });
  expect(style.font).toMatch(/^system-ui/);

  await themeButton.click();
  await fontButton.click();
  await expect(themeButton).toHaveText("Warm");
  await expect(fontButton).toHaveText("Inter");
  style = await rootStyle(page);
  // Warm is the base theme: no attribute at all.
  expect(style).toMatchObject({ theme: null, fontStack: "inter", background: "rgb(244, 241, 234)" });
  expect(style.font).toMatch(/^Inter/);

  await page.reload();
  await expect(themeButton).toHaveText("Warm");
  await expect(fontButton).toHaveText("Inter");
  expect(await rootStyle(page)).toMatchObject({ theme: null, fontStack: "inter", background: "rgb(244, 241, 234)" });

  // Two more steps: nord, then noto.
  await themeButton.click();
  await fontButton.click();
  await page.reload();
  await expect(themeButton).toHaveText("Nord");
  await expect(fontButton).toHaveText("Noto");
  style = await rootStyle(page);
  expect(style).toMatchObject({ theme: "nord", fontStack: "noto", background: "rgb(229, 233, 240)" });
  expect(style.font).toMatch(/^"Noto Serif"/);
});

const noteDir = mkdtempSync(join(tmpdir(), "zudoze-foundations-"));
const notePath = join(noteDir, "status-note.md");
writeFileSync(notePath, "# Status\n\nfirst line\n");

test.describe("status after a save", () => {
  test.use({ bridgeArgs: [notePath] });
  test.afterAll(() => rmSync(noteDir, { recursive: true, force: true }));

  test('shows "Saved " and the file name, then "Ready" again', async ({ page }) => {
    const message = page.getByTestId("status-message");
    const editor = page.locator(".cm-content").filter({ visible: true });
    await expect(editor).toContainText("first line");
    await expect(page.getByTestId("status-path")).toHaveText(notePath);

    await editor.click();
    await expect(editor).toBeFocused();
    await page.keyboard.press("Control+End");
    await page.keyboard.insertText("added words");
    await expect(editor).toContainText("added words");
    await page.keyboard.press("Control+s");

    await expect(message).toHaveText("Saved status-note.md");
    await expect.poll(() => readFileSync(notePath, "utf8")).toContain("added words");
    // The message goes back to "Ready" by itself (three seconds later).
    await expect(message).toHaveText("Ready", { timeout: 10_000 });
  });
});
