// The About dialog and the tips tour, opened from the ribbon and by a first
// start, against the real native commands of the test bridge.
import { expect, test } from "./fixtures";

test("About shows the version and an update check that reaches no server", async ({ page }) => {
  await page.getByRole("button", { name: "About Zudoze" }).click();
  const dialog = page.getByRole("dialog", { name: "About Zudoze" });
  await expect(dialog).toBeVisible();
  await expect(dialog.getByText(/^Version \d+\.\d+\.\d+$/)).toBeVisible();
  await expect(dialog.getByText("Capture every thought.")).toBeVisible();
  // The bridge's update address is a closed loopback port: the failure is shown as it is.
  await dialog.getByRole("button", { name: "Check for updates" }).click();
  await expect(dialog.locator(".about-updatemsg")).toContainText("Could not reach the update server");
  await expect(dialog.getByRole("button", { name: "Check for updates" })).toBeEnabled();
  await page.keyboard.press("Escape");
  await expect(dialog).toBeHidden();
  // A press on the backdrop closes it too; one inside does not.
  await page.getByRole("button", { name: "About Zudoze" }).click();
  await dialog.getByText("Capture every thought.").click();
  await expect(dialog).toBeVisible();
  await page.mouse.click(5, 5);
  await expect(dialog).toBeHidden();
});

test("Tips steps through thirteen cards, wrapping at both ends", async ({ page }) => {
  await page.getByRole("button", { name: "Tips" }).click();
  const tour = page.getByRole("dialog", { name: "Tips" });
  await expect(tour.getByRole("heading", { name: "Welcome to Zudoze" })).toBeVisible();
  await expect(tour.getByText("1 of 13")).toBeVisible();
  await tour.getByRole("button", { name: "Back" }).click();
  await expect(tour.getByRole("heading", { name: "Sync your Knowledge Base (Beta)" })).toBeVisible();
  await tour.getByRole("button", { name: "Next" }).click();
  await expect(tour.getByText("1 of 13")).toBeVisible();
  await page.keyboard.press("ArrowRight");
  await expect(tour.getByRole("heading", { name: "Open files where they are" })).toBeVisible();
  await expect(tour.getByLabel("Shortcut: Ctrl O")).toBeVisible();
  const nav = tour.getByRole("navigation", { name: "All tips" });
  await nav.getByRole("button", { name: "A few shortcuts" }).click();
  await expect(nav.getByRole("button", { name: "A few shortcuts" })).toHaveAttribute("aria-current", "true");
  await expect(tour.getByText("12 of 13")).toBeVisible();
  await page.keyboard.press("Escape");
  await expect(tour).toBeHidden();
});

test.describe("a first start", () => {
  test.use({ firstStart: true });
  test("opens the tour at the welcome card once", async ({ page }) => {
    const tour = page.getByRole("dialog", { name: "Tips" });
    await expect(tour.getByRole("heading", { name: "Welcome to Zudoze" })).toBeVisible();
    await tour.getByRole("button", { name: "Close" }).click();
    await expect(tour).toBeHidden();
    await page.reload();
    await expect(page.getByRole("button", { name: "Tips" })).toBeVisible();
    await expect(tour).toBeHidden();
  });
});
