import { mkdirSync, readFileSync, writeFileSync } from "node:fs";
import { join } from "node:path";
import { test, expect } from "./fixtures";

test("a shared-folder sync runs through the bridge with its events and diagnostics log", async ({ bridge }) => {
  const local = join(bridge.home, "kb");
  const shared = join(bridge.home, "shared");
  mkdirSync(local, { recursive: true });
  mkdirSync(shared, { recursive: true });
  writeFileSync(join(local, "note.md"), "# Note\n");

  const args = { module: "kb", localRoot: local, remoteRoot: shared, device: "Laptop", hold: [] as string[] };
  expect(await bridge.invoke("sync_folders", args)).toEqual({ ok: null });
  await bridge.waitForEvent("sync:started");
  const done = await bridge.waitForEvent("sync:done");
  expect(done.payload).toBeTruthy();
  expect(readFileSync(join(shared, "note.md"), "utf8")).toBe("# Note\n");

  const diag = await bridge.invoke("read_sync_diag");
  expect(typeof diag.ok).toBe("string");
  expect((diag.ok as string).length).toBeGreaterThan(0);
  expect(await bridge.invoke("clear_sync_diag")).toEqual({ ok: null });
  expect(await bridge.invoke("read_sync_diag")).toEqual({ ok: "" });

  // A missing argument is refused before any run starts.
  const { hold: _hold, ...noHold } = args;
  expect(await bridge.invoke("sync_folders", noHold)).toEqual({
    error: "invalid args `hold` for command `sync_folders`: command sync_folders missing required key hold",
  });
});

test("a failing sync reports sync:error", async ({ bridge }) => {
  const shared = join(bridge.home, "shared");
  mkdirSync(shared, { recursive: true });
  // The local root is a file: the run cannot list it.
  const notAFolder = join(bridge.home, "file.md");
  writeFileSync(notAFolder, "x");
  expect(
    await bridge.invoke("sync_folders", { module: "kb", localRoot: notAFolder, remoteRoot: shared, device: "Laptop", hold: [] }),
  ).toEqual({ ok: null });
  const error = await bridge.waitForEvent("sync:error");
  expect(error.payload).toBeTruthy();
});
