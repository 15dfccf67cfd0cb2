// The sync page driven as a user would: a synced folder chosen, the Knowledge
// Base switched on, a run started from the page ending with its report; and a
// run held back for deleting most of the notes, cancelled or synced anyway.
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page } from "@playwright/test";
import { expect, test, type Bridge } from "./fixtures";

async function setUpSharedFolder(page: Page, bridge: Bridge, autoSync = true) {
  const kb = mkdtempSync(join(tmpdir(), "zudoze-kb-"));
  const shared = mkdtempSync(join(tmpdir(), "zudoze-shared-"));
  writeFileSync(join(kb, "2026-01-01-0900-note.md"), "---\ntitle: Note\n---\nHello\n");
  await page.evaluate(
    ([r, auto]) => {
      localStorage.setItem("zudoze.kb.root", r);
      localStorage.setItem("zudoze.sync.autoSync", auto);
    },
    [kb, String(autoSync)],
  );
  await page.reload();
  await page.getByRole("button", { name: "Settings" }).click();
  const dialog = page.getByRole("dialog", { name: "Settings" });
  await dialog.getByRole("button", { name: "Sync", exact: true }).click();
  await expect(dialog.getByRole("heading", { name: /^Sync/ })).toBeVisible();
  await expect(dialog.getByText("Choose where to sync first.")).toBeVisible();

  await dialog.getByText("A synced folder", { exact: true }).click();
  await bridge.queueDialog(shared);
  await dialog.getByRole("button", { name: "Choose…" }).click();
  await expect(dialog.locator("code", { hasText: shared })).toBeVisible();
  await dialog.getByRole("checkbox", { name: "Knowledge Base" }).check();
  return { dialog, kb, shared };
}

test("a sync started from the sync page ends with its report in the status", async ({ page, bridge }) => {
  const { dialog, shared } = await setUpSharedFolder(page, bridge);
  await dialog.getByRole("button", { name: "Sync now" }).click();
  await expect(dialog.getByTestId("sync-status")).toHaveText("↑1");
  await expect(page.getByTestId("status-message")).toHaveText("Synced: ↑1");
  expect(readFileSync(join(shared, "zudoze", "kb", "2026-01-01-0900-note.md"), "utf8")).toContain("Hello");

  // The settings are kept, the hub folder as chosen.
  expect(await page.evaluate(() => [localStorage.getItem("zudoze.sync.hub.provider"), localStorage.getItem("zudoze.sync.kbSync")])).toEqual([
    "local",
    "true",
  ]);

  // A second run has nothing to do.
  await dialog.getByRole("button", { name: "Sync now" }).click();
  await expect(dialog.getByTestId("sync-status")).toHaveText("Already up to date");
});

test("a run held back for deleting most notes can be cancelled or synced anyway", async ({ page, bridge }) => {
  // No automatic runs: every run counted below is one the page started on request.
  const { dialog, kb, shared } = await setUpSharedFolder(page, bridge, false);
  for (let i = 1; i <= 11; i++) writeFileSync(join(kb, `2026-01-01-09${String(i).padStart(2, "0")}-n${i}.md`), `note ${i}\n`);
  const remote = join(shared, "zudoze", "kb");
  const remoteNotes = () => {
    try {
      return readdirSync(remote).filter((n) => n.endsWith(".md")).length;
    } catch {
      return 0;
    }
  };
  await dialog.getByRole("button", { name: "Sync now" }).click();
  // With the Knowledge Base switched on, the window gaining focus may start a
  // run of its own that carries some of the notes first: wait for all twelve
  // and for the last run's report.
  await expect.poll(remoteNotes).toBe(12);
  await expect(dialog.getByTestId("sync-status")).toHaveText(/^(↑\d+|Already up to date)$/);

  // Eleven of the twelve notes go from this device: the run stops before deleting them on the other side.
  for (let i = 1; i <= 11; i++) rmSync(join(kb, `2026-01-01-09${String(i).padStart(2, "0")}-n${i}.md`));
  const runs: string[] = [];
  page.on("request", (r) => {
    if (r.url().endsWith("/invoke/sync_folders")) runs.push(r.postData() ?? "");
  });

  // Cancel: nothing runs again and nothing is deleted.
  await dialog.getByRole("button", { name: "Sync now" }).click();
  const ask = page.getByRole("dialog", { name: "This sync would delete 11 notes" });
  await expect(ask).toBeVisible();
  await expect(ask).toContainText("11 of the 12 notes");
  await expect(dialog.getByTestId("sync-status")).toHaveText(/^Error: This sync would delete 11 /);
  await ask.getByRole("button", { name: "Cancel" }).click();
  await expect(ask).toBeHidden();
  await page.waitForTimeout(300);
  expect(runs).toHaveLength(1);
  expect(remoteNotes()).toBe(12);

  // Sync anyway: the run starts again with the confirmation and carries the deletions out.
  await dialog.getByRole("button", { name: "Sync now" }).click();
  await ask.getByRole("button", { name: "Sync anyway" }).click();
  await expect(dialog.getByTestId("sync-status")).toHaveText("\u2212remote 11");
  expect(runs).toHaveLength(3);
  expect(JSON.parse(runs[1])).not.toHaveProperty("confirmMassDelete");
  expect(JSON.parse(runs[2])).toMatchObject({ module: "kb", confirmMassDelete: true });
  expect(remoteNotes()).toBe(1);

  // Any other failure is only shown, never offered as "Sync anyway".
  await bridge.emit("sync:error", { module: "kb", message: "Not a directory (os error 20)" });
  await expect(page.getByTestId("status-message")).toHaveText("Sync failed: Not a directory (os error 20)");
  await expect(page.getByRole("dialog", { name: /would delete/ })).toHaveCount(0);
});
