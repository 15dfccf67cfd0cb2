// The settings dialog driven with the keyboard alone: open it from the ribbon,
// change the theme, the font and a capture shortcut, close it with Escape and
// with the backdrop, and find every change again after a reload.
import { expect, test } from "./fixtures";

test("theme, font and a shortcut changed in the settings dialog survive a reload", async ({ page }) => {
  await page.getByRole("button", { name: "Settings" }).click();
  const dialog = page.getByRole("dialog", { name: "Settings" });
  await expect(dialog).toBeVisible();
  await expect(dialog.getByRole("button", { name: "Quick Capture" })).toHaveAttribute("aria-current", "page");

  // Appearance, reached and used from the keyboard.
  await dialog.getByRole("button", { name: "Appearance" }).focus();
  await page.keyboard.press("Enter");
  await expect(dialog.getByRole("heading", { name: "Appearance" })).toBeVisible();
  await dialog.getByRole("button", { name: /^Nord/ }).focus();
  await page.keyboard.press("Enter");
  await dialog.getByRole("button", { name: /^Noto Serif/ }).focus();
  await page.keyboard.press("Space");
  await expect(page.locator("html")).toHaveAttribute("data-theme", "nord");
  await expect(page.locator("html")).toHaveAttribute("data-font-stack", "noto");

  // The tab layout dropdown: arrow keys open it, Escape closes only the dropdown.
  const layout = dialog.getByRole("button", { name: "When there are many tabs" });
  await layout.focus();
  await page.keyboard.press("ArrowDown");
  const list = page.getByRole("listbox", { name: "When there are many tabs" });
  await expect(list).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(list).toBeHidden();
  await expect(dialog).toBeVisible();
  await expect(layout).toBeFocused();
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("ArrowDown");
  await page.keyboard.press("Enter");
  await expect(layout).toHaveText(/Wrap onto more rows/);
  const rows = dialog.getByRole("spinbutton", { name: "Up to" });
  await expect(rows).toBeEnabled();
  await rows.fill("12");
  await expect(rows).toHaveValue("8");

  // A capture shortcut recorded by pressing it; a plain letter is ignored.
  await dialog.getByRole("button", { name: "Quick Capture" }).click();
  const recorder = dialog.getByRole("button", { name: "Shortcut for a new note" });
  await expect(recorder).toHaveText("Ctrl + Alt + N");
  await recorder.focus();
  await page.keyboard.press("Enter");
  await expect(recorder).toHaveText("Press keys…");
  await page.keyboard.press("q");
  await expect(recorder).toHaveText("Press keys…");
  await page.keyboard.press("Control+Shift+K");
  await expect(recorder).toHaveText("Ctrl + Shift + K");
  await expect(dialog.getByRole("button", { name: "Reset" }).first()).toBeVisible();

  // Escape while recording only stops the recorder; the next one closes.
  await recorder.click();
  await page.keyboard.press("Escape");
  await expect(recorder).toHaveText("Ctrl + Shift + K");
  await expect(dialog).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(dialog).toBeHidden();

  await page.reload();
  await expect(page.locator("html")).toHaveAttribute("data-theme", "nord");
  await expect(page.locator("html")).toHaveAttribute("data-font-stack", "noto");
  await page.getByRole("button", { name: "Settings" }).click();
  await expect(dialog.getByRole("button", { name: "Shortcut for a new note" })).toHaveText("Ctrl + Shift + K");
  await dialog.getByRole("button", { name: "Appearance" }).click();
  await expect(dialog.getByRole("button", { name: "When there are many tabs" })).toHaveText(/Wrap onto more rows/);
  await expect(dialog.getByRole("spinbutton", { name: "Up to" })).toHaveValue("8");

  // A press on the backdrop closes; a press inside the dialog does not.
  await dialog.getByRole("heading", { name: "Appearance" }).click();
  await expect(dialog).toBeVisible();
  await page.mouse.click(5, 5);
  await expect(dialog).toBeHidden();
});

test("Plugins opens the plan page, keeps Plugins marked, and the back link returns", async ({ page }) => {
  await page.getByRole("button", { name: "Settings" }).click();
  const dialog = page.getByRole("dialog", { name: "Settings" });
  await dialog.getByRole("button", { name: "Plugins", exact: true }).click();
  await dialog.getByRole("button", { name: /Project Plan/ }).click();
  await expect(dialog.getByRole("button", { name: "Plugins", exact: true })).toHaveAttribute("aria-current", "page");
  await dialog.getByRole("button", { name: "‹ Plugins" }).click();
  await expect(dialog.getByRole("heading", { name: "Plugins" })).toBeVisible();
});
