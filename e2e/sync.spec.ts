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
  expect((await bridge.waitForEvent("sync:started")).payload).toEqual({ module: "kb" });
  const done = await bridge.waitForEvent("sync:done");
  expect(done.payload).toEqual({
    module: "kb",
    report: {
      uploaded: 1,
      downloaded: 0,
      deletedLocal: 0,
      deletedRemote: 0,
      conflicts: 0,
      warnings: [],
      conflictFiles: [],
      deletedLocalFiles: [],
      deletedRemoteFiles: [],
    },
  });
  expect(readFileSync(join(shared, "note.md"), "utf8")).toBe("# Note\n");

  const diag = await bridge.invoke("read_sync_diag");
  expect(diag.ok).toMatch(/ base_before=0 base_after=1 up=1 down=0 delL=0 delR=0 conflict=0 warn=0 /);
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
  expect(error.payload).toEqual({ module: "kb", message: "Not a directory (os error 20)" });
});
