import { act } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setTransportForTests } from "../../host";
import type { Transport } from "../../host/transport";
import { setSettingsStorageForTests } from "../../common/settings";
import { mountPerTest } from "../../ui/testRoot";
import { setPromptReceiver, type OpenPrompt } from "../../ui/prompt";
import { useSync, type SyncState } from "./useSync";

const view = mountPerTest();
let runs: Record<string, unknown>[];
let refusal: string | null;
let asked: OpenPrompt[];
let answer: boolean;
let sync: SyncState;
let stopPrompts: () => void;

function Harness() {
  sync = useSync({ kbRoot: "/data/kb", openEntryPath: null, shellReady: false, flushKb: async () => undefined, onSynced: () => undefined, setStatus: () => undefined });
  return null;
}

const settle = () =>
  act(async () => {
    for (let i = 0; i < 10; i++) await Promise.resolve();
  });

beforeEach(() => {
  runs = [];
  asked = [];
  const storage = new Map([
    ["zudoze.sync.hub.provider", "local"],
    ["zudoze.sync.hub.localPath", "/hub"],
    ["zudoze.sync.kbSync", "true"],
    ["zudoze.sync.autoSync", "false"],
  ]);
  setSettingsStorageForTests({ getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => void storage.set(k, v), removeItem: (k) => void storage.delete(k) });
  const t: Transport = {
    kind: "bridge",
    invoke: async (cmd, args) => {
      if (cmd !== "sync_folders") return null;
      runs.push(args);
      if (refusal && !args.confirmMassDelete) throw new Error(refusal);
      return null;
    },
    subscribe: async () => () => {},
    fileUrl: () => null,
  };
  setTransportForTests(t);
  stopPrompts = setPromptReceiver((p) => {
    asked.push(p);
    if (p.kind === "confirm") p.answer(answer);
  });
});
afterEach(() => {
  stopPrompts();
  setSettingsStorageForTests(undefined);
});

describe("a run held back for its deletions", () => {
  it.each([
    ["most notes deleted", "This sync would delete 12 of the 20 notes on this device, so nothing was synced or deleted. If they were deleted on purpose, sync anyway.", 12],
    [
      "every note deleted on this device",
      "The local folder lists no files although the last sync agreed on 5, so nothing was synced or deleted. If the folder is not available, make it available again; to delete everything, delete the files on the remote side too.",
      5,
    ],
  ])("%s: asks, and Sync anyway runs it again confirmed", async (_name, message, count) => {
    refusal = message;
    answer = true;
    view.render(<Harness />);
    await settle();
    await act(async () => sync.startSync({ module: "kb", provider: "local", localRoot: "/data/kb", remote: "/hub/zudoze/kb" }));
    await settle();
    expect(asked).toHaveLength(1);
    expect(asked[0].kind === "confirm" && asked[0].request).toMatchObject({ title: `This sync would delete ${count} notes`, confirmLabel: "Sync anyway" });
    expect(runs.map((r) => r.confirmMassDelete ?? false)).toEqual([false, true]);
  });

  it("Cancel leaves both sides as they are", async () => {
    refusal = "The local folder lists no files although the last sync agreed on 5, so nothing was synced or deleted.";
    answer = false;
    view.render(<Harness />);
    await settle();
    await act(async () => sync.startSync({ module: "kb", provider: "local", localRoot: "/data/kb", remote: "/hub/zudoze/kb" }));
    await settle();
    expect(asked).toHaveLength(1);
    expect(runs).toHaveLength(1);
  });
});
