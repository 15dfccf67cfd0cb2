// The sync page with Google Drive, against the loopback Drive fake: a run
// started from the page ends with its report, and a second device gets the
// note back from Drive.
import { spawn, type ChildProcess } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import type { Browser } from "@playwright/test";
import { expect, startBridge, test, type Bridge } from "./fixtures";

const root = resolve(fileURLToPath(new URL(".", import.meta.url)), "..");
const fakeBinary = join(root, "build", "tests", "zudoze-fake-drive");

async function startFakeDrive(): Promise<{ base: string; token: string; proc: ChildProcess }> {
  const proc = spawn(fakeBinary, [], { stdio: ["pipe", "pipe", "inherit"] });
  const line = await new Promise<string>((ok, fail) => {
    createInterface({ input: proc.stdout! }).once("line", ok);
    proc.once("exit", (code) => fail(new Error(`fake drive exited with ${code}`)));
  });
  const m = /^fake drive on (\S+) token (\S+)$/.exec(line);
  if (!m) throw new Error(`unexpected first line from the fake drive: ${line}`);
  return { base: m[1], token: m[2], proc };
}

/** One device: a bridge pointed at the fake, already connected, with its Knowledge Base. */
async function device(browser: Browser, drive: { base: string; token: string }, notes: Record<string, string>) {
  const bridge = await startBridge([], undefined, {
    ZUDOZE_DRIVE_API_BASE: `${drive.base}/drive/v3`,
    ZUDOZE_DRIVE_UPLOAD_BASE: `${drive.base}/upload/drive/v3`,
    ZUDOZE_GOOGLE_TOKEN_ENDPOINT: `${drive.base}/token`,
    ZUDOZE_GOOGLE_AUTH_ENDPOINT: `${drive.base}/auth`,
  });
  await bridge.listen();
  // A connection made earlier: a plain token file is read once and then kept protected.
  mkdirSync(bridge.dataDir, { recursive: true });
  writeFileSync(
    join(bridge.dataDir, "google-token.json"),
    JSON.stringify({ refreshToken: "refresh", accessToken: drive.token, expiresAtMs: Date.now() + 3_600_000 }),
  );
  const kb = mkdtempSync(join(tmpdir(), "zudoze-kb-"));
  for (const [name, text] of Object.entries(notes)) writeFileSync(join(kb, name), text);
  const page = await browser.newPage();
  await page.goto(bridge.url + "/");
  await page.evaluate((r) => localStorage.setItem("zudoze.kb.root", r), kb);
  await page.reload();
  await page.getByRole("button", { name: "Settings" }).click();
  const dialog = page.getByRole("dialog", { name: "Settings" });
  await dialog.getByRole("button", { name: "Sync", exact: true }).click();
  await dialog.getByText("Google Drive", { exact: true }).click();
  await expect(dialog.getByText("Connected", { exact: true })).toBeVisible();
  await dialog.getByRole("checkbox", { name: "Knowledge Base" }).check();
  return { bridge, page, dialog, kb };
}

test.skip(!existsSync(fakeBinary), "the Drive fake is not built");

test("a Drive sync started from the page ends with its report, and another device receives the note", async ({ browser }) => {
  const drive = await startFakeDrive();
  const bridges: Bridge[] = [];
  try {
    const first = await device(browser, drive, { "2026-01-01-0900-note.md": "---\ntitle: Note\n---\nOn Drive\n" });
    bridges.push(first.bridge);
    await first.dialog.getByRole("button", { name: "Sync now" }).click();
    await expect(first.dialog.getByTestId("sync-status")).toHaveText("↑1");
    await expect(first.page.getByTestId("status-message")).toHaveText("Synced: ↑1");
    // The token is kept protected after its first use.
    expect(readFileSync(join(first.bridge.dataDir, "google-token.json"), "utf8")).not.toContain(drive.token);

    const second = await device(browser, drive, {});
    bridges.push(second.bridge);
    await second.dialog.getByRole("button", { name: "Sync now" }).click();
    await expect(second.dialog.getByTestId("sync-status")).toHaveText("↓1");
    expect(readFileSync(join(second.kb, "2026-01-01-0900-note.md"), "utf8")).toContain("On Drive");
  } finally {
    for (const b of bridges) await b.stop();
    drive.proc.kill("SIGTERM");
  }
});
