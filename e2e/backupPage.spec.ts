// Backups as a user meets them: an automatic backup with a password made from
// the page, listed, opened with its password and restored into an empty
// folder; and the daily automatic backup under a fake clock.
import { mkdtempSync, readdirSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { expect, test } from "./fixtures";

const backups = (dir: string) => readdirSync(dir).filter((n) => n.startsWith("zudoze-backup-"));

test("a backup with a password is listed, read and restored into an empty folder", async ({ page, bridge }) => {
  const kb = mkdtempSync(join(tmpdir(), "zudoze-kb-"));
  const folder = mkdtempSync(join(tmpdir(), "zudoze-backups-"));
  const empty = mkdtempSync(join(tmpdir(), "zudoze-restore-"));
  writeFileSync(join(kb, "2026-01-01-0900-note.md"), "---\ntitle: Note\n---\nKept safe\n");
  await page.evaluate((r) => localStorage.setItem("zudoze.kb.root", r), kb);
  await page.reload();

  await page.getByRole("button", { name: "Settings" }).click();
  const dialog = page.getByRole("dialog", { name: "Settings" });
  await dialog.getByRole("button", { name: "Backup & Restore" }).click();
  await dialog.getByRole("checkbox", { name: "Back up automatically, once a day" }).check();
  await expect(dialog.getByText("Choose a folder. Nothing is backed up until you do.")).toBeVisible();
  await bridge.queueDialog(folder);
  await dialog.getByRole("button", { name: "Choose…" }).click();
  await expect(dialog.getByText("No backups yet.")).toBeVisible();
  await dialog.getByRole("checkbox", { name: "Protect them with a password" }).check();
  await dialog.getByRole("textbox", { name: "Automatic backup password" }).fill("correct horse");

  // The password is held by the native side, never in page storage.
  await expect.poll(async () => (await bridge.invoke("autobackup_secret_get")).ok).toBe("correct horse");
  const stored = await page.evaluate(() => Object.keys(localStorage).filter((k) => k.includes("passphrase")));
  expect(stored).toEqual([]);

  await dialog.getByRole("button", { name: "Back up now" }).click();
  await expect(page.getByTestId("status-message")).toHaveText("Backed up");
  const row = dialog.getByRole("listitem");
  await expect(row).toHaveCount(1);
  await expect(row).toContainText("password");
  expect(backups(folder)).toHaveLength(1);
  expect(backups(folder)[0]).toMatch(/\.zudoze$/);
  expect(readFileSync(join(folder, backups(folder)[0])).subarray(0, 8).toString()).toBe("ZUDOZEBK");

  // Restore: the password, then the parts with what each changes, then an empty folder.
  await row.getByRole("button", { name: "Restore…" }).click();
  const ask = page.getByRole("dialog", { name: "This backup has a password. Enter it to open the backup:" });
  await ask.locator("input").fill("wrong");
  await ask.getByRole("button", { name: "Open" }).click();
  // A wrong password keeps the prompt open, with the reason in it, for another try.
  await expect(ask.getByRole("alert")).toHaveText("Wrong password, or the backup file has been altered.");
  await expect(ask.locator("input")).toBeFocused();
  await ask.locator("input").fill("correct horse");
  await ask.getByRole("button", { name: "Open" }).click();
  const choose = page.getByRole("dialog", { name: "What do you want to restore?" });
  await expect(choose).toContainText("Knowledge Base, 1 files");
  await expect(choose).toContainText("Takes the place of the tabs you have open now.");
  await expect(choose).toContainText(/Same as your settings now\.|Changes \d+ of your settings/);
  // Only the Knowledge Base: the settings and tabs stay as they are.
  await choose.getByRole("checkbox", { name: /^Settings/ }).uncheck();
  await choose.getByRole("checkbox", { name: /^Open tabs/ }).uncheck();
  await bridge.queueDialog(empty);
  await choose.getByRole("button", { name: "Restore" }).click();
  const adopt = page.getByRole("dialog", { name: "Restored 1 Knowledge Base files" });
  await adopt.getByRole("button", { name: "Cancel" }).click();
  const summary = page.getByRole("dialog", { name: "Backup restored" });
  await expect(summary).toContainText(`1 Knowledge Base files, in ${empty}`);
  await summary.getByRole("button", { name: "Done" }).click();
  expect(readFileSync(join(empty, "2026-01-01-0900-note.md"), "utf8")).toContain("Kept safe");
  expect(await page.evaluate(() => localStorage.getItem("zudoze.kb.root"))).toBe(kb);
});

test("settings restored with \"Later\" stand until the next start, whatever is changed meanwhile", async ({ page, bridge }) => {
  const dir = mkdtempSync(join(tmpdir(), "zudoze-later-"));
  const file = join(dir, "zudoze-autobackup-old.json");
  const prefs = { "zudoze.capture.format": "txt", "zudoze.sync.device": "restored-device", "zudoze.kb.hotkey": "CommandOrControl+Alt+J" };
  writeFileSync(file, JSON.stringify({ app: "zudoze", kind: "zudoze-config-backup", version: 1, exportedAt: "", appVersion: "", scope: "settings", prefs }));
  await page.getByRole("button", { name: "Settings" }).click();
  const dialog = page.getByRole("dialog", { name: "Settings" });
  await dialog.getByRole("button", { name: "Backup & Restore" }).click();
  await bridge.queueDialog(file);
  await dialog.getByRole("button", { name: "Restore from a file…" }).click();
  await page.getByRole("dialog", { name: "What do you want to restore?" }).getByRole("button", { name: "Restore" }).click();
  await page.getByRole("dialog", { name: "Backup restored" }).getByRole("button", { name: "Later" }).click();

  // A setting changed in the dialog, and a finished sync run, write only what they changed.
  await dialog.getByRole("button", { name: "Quick Capture" }).click();
  await dialog.getByRole("checkbox", { name: "Turn on the Quick Capture shortcuts" }).uncheck();
  await expect.poll(() => page.evaluate(() => localStorage.getItem("zudoze.capture.enabled"))).toBe("false");
  await bridge.emit("sync:done", { module: "kb" });
  await expect(page.getByTestId("status-message")).toHaveText(/^Synced:/);
  const stored = await page.evaluate((keys) => keys.map((k) => localStorage.getItem(k)), Object.keys(prefs));
  expect(stored).toEqual(Object.values(prefs));
});

test("a locked keyring is said so, and no protected backup goes out without its password", async ({ page, bridge }) => {
  const locked = "The keyring is locked. Unlock it and try again.";
  const folder = mkdtempSync(join(tmpdir(), "zudoze-backups-"));
  await page.evaluate((f) => {
    localStorage.setItem("zudoze.autobackup.enabled", "true");
    localStorage.setItem("zudoze.autobackup.folder", f);
    localStorage.setItem("zudoze.autobackup.encrypt", "true");
  }, folder);
  await page.route("**/invoke/autobackup_secret_get", (route) => route.fulfill({ status: 200, contentType: "application/json", body: JSON.stringify({ error: locked }) }));
  await page.reload();
  await expect(page.getByTestId("status-message")).toHaveText(`Auto-backup failed: ${locked}`);
  expect(backups(folder)).toHaveLength(0);

  // Once the keyring is open, the next backup reads the password and uses it.
  await page.unroute("**/invoke/autobackup_secret_get");
  expect((await bridge.invoke("autobackup_secret_set", { passphrase: "kept in the keyring" })).ok).toBeNull();
  await page.getByRole("button", { name: "Settings" }).click();
  const dialog = page.getByRole("dialog", { name: "Settings" });
  await dialog.getByRole("button", { name: "Backup & Restore" }).click();
  await expect(dialog.getByRole("textbox", { name: "Automatic backup password" })).toHaveValue("");
  await dialog.getByRole("button", { name: "Back up now" }).click();
  await expect(page.getByTestId("status-message")).toHaveText("Backed up");
  expect(backups(folder)).toHaveLength(1);
  expect(backups(folder)[0]).toMatch(/\.zudoze$/);
  await expect(dialog.getByRole("textbox", { name: "Automatic backup password" })).toHaveValue("kept in the keyring");
});

test("the automatic backup runs once a day", async ({ page }) => {
  const folder = mkdtempSync(join(tmpdir(), "zudoze-backups-"));
  await page.clock.install({ time: new Date(2026, 0, 5, 10, 0, 0) });
  await page.evaluate((f) => {
    localStorage.setItem("zudoze.autobackup.enabled", "true");
    localStorage.setItem("zudoze.autobackup.folder", f);
  }, folder);
  await page.reload();
  await expect.poll(() => backups(folder)).toHaveLength(1);
  await expect(page.locator(".backup-chip")).toHaveText(/Backed up/);

  // Opening again the same day, and half an hour later, makes none.
  await page.reload();
  await expect(page.getByRole("button", { name: "Settings" })).toBeVisible();
  await page.clock.fastForward("31:00");
  await page.waitForTimeout(500);
  expect(backups(folder)).toHaveLength(1);
  expect(await page.evaluate(() => localStorage.getItem("zudoze.autobackup.lastDate"))).toBe("2026-01-05");

  // The next day the half-hourly check makes one.
  await page.clock.fastForward("24:00:00");
  await expect.poll(() => backups(folder)).toHaveLength(2);
  // The day is recorded once the page hears the backup succeeded, a moment after its file appears.
  await expect.poll(() => page.evaluate(() => localStorage.getItem("zudoze.autobackup.lastDate"))).toBe("2026-01-06");
});

for (const how of ["the backup ends", "a second close request"] as const) {
  test(`closing during an automatic backup waits until ${how}`, async ({ page, bridge }) => {
    const folder = mkdtempSync(join(tmpdir(), "zudoze-backups-"));
    const d = new Date();
    const today = `${d.getFullYear()}-${String(d.getMonth() + 1).padStart(2, "0")}-${String(d.getDate()).padStart(2, "0")}`;
    await page.evaluate(
      ([f, t]) => {
        localStorage.setItem("zudoze.autobackup.enabled", "true");
        localStorage.setItem("zudoze.autobackup.folder", f);
        localStorage.setItem("zudoze.autobackup.lastDate", t);
      },
      [folder, today],
    );
    await page.reload();
    // The backup's write is held until the test lets it go.
    let release!: () => void;
    const released = new Promise<void>((r) => (release = r));
    await page.route("**/invoke/backup_write", async (route) => {
      await released;
      await route.continue();
    });
    await page.getByRole("button", { name: "Settings" }).click();
    const dialog = page.getByRole("dialog", { name: "Settings" });
    await dialog.getByRole("button", { name: "Backup & Restore" }).click();
    await dialog.getByRole("button", { name: "Back up now" }).click();
    await expect(page.locator(".backup-chip")).toContainText("Backing up");

    const visible = async () => (await bridge.invoke("plugin:window|is_visible", { label: "main" })).ok;
    await bridge.emit("zudoze://close-requested", null);
    await expect(page.getByTestId("status-message")).toHaveText("Finishing backup before closing…");
    await page.waitForTimeout(600);
    expect(await visible()).toBe(true);
    if (how === "the backup ends") {
      release();
      await expect.poll(visible).toBe(false);
      expect(backups(folder)).toHaveLength(1);
    } else {
      await bridge.emit("zudoze://close-requested", null);
      await expect.poll(visible).toBe(false);
      release();
    }
  });
}
