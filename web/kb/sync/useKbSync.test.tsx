import { act } from "react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { setTransportForTests } from "../../host";
import type { Transport } from "../../host/transport";
import { setSettingsStorageForTests } from "../../common/settings";
import { mountPerTest } from "../../ui/testRoot";
import { syncPacing, useKbSync } from "./useKbSync";

const view = mountPerTest();
type Call = { cmd: string; args: Record<string, unknown> };
let calls: Call[];
let storage: Map<string, string>;
let connected: boolean;
let sync: ReturnType<typeof useKbSync>;
let messages: string[];

function Harness({ held }: { held: (string | null)[] }) {
  sync = useKbSync({ kbRoot: "/data/kb", heldPaths: () => held, setMessage: (m) => messages.push(m) });
  return null;
}

const settle = () => act(async () => {
  for (let i = 0; i < 10; i++) await Promise.resolve();
});

beforeEach(() => {
  calls = [];
  messages = [];
  connected = true;
  storage = new Map();
  setSettingsStorageForTests({
    getItem: (k) => storage.get(k) ?? null,
    setItem: (k, v) => void storage.set(k, v),
    removeItem: (k) => void storage.delete(k),
  });
  const t: Transport = {
    kind: "bridge",
    invoke: async (cmd, args) => {
      calls.push({ cmd, args });
      if (cmd === "google_status") return connected;
      if (cmd === "device_default_name") return "";
      return null;
    },
    subscribe: async () => () => {},
    fileUrl: () => null,
  };
  setTransportForTests(t);
});
afterEach(() => setSettingsStorageForTests(undefined));

describe("background sync of the Knowledge Base", () => {
  it("does nothing while sync is off, and the button says so", async () => {
    view.render(<Harness held={[]} />);
    await settle();
    expect(calls).toEqual([]);
    await act(() => sync.syncNow());
    expect(messages).toEqual(["Turn on Knowledge Base sync in Settings first."]);
  });

  it("stops at the Google question when no account is connected", async () => {
    storage.set("zudoze.sync.kbSync", "true");
    connected = false;
    view.render(<Harness held={[]} />);
    await settle();
    expect(calls.map((c) => c.cmd)).toEqual(["google_status"]);
    await act(() => sync.syncNow());
    expect(messages).toEqual(["Connect Google Drive in Settings first."]);
  });

  it("runs once per interval, holding the open and the last created entry", async () => {
    storage.set("zudoze.sync.kbSync", "true");
    storage.set("zudoze.sync.parallel", "2");
    view.render(<Harness held={["/data/kb/open.md", null, "/data/kb/open.md", "/elsewhere/x.md", "/data/kb/sub/new.md"]} />);
    await settle();
    const runs = () => calls.filter((c) => c.cmd === "drive_sync");
    expect(runs().map((c) => c.args)).toEqual([
      {
        module: "kb",
        localRoot: "/data/kb",
        driveFolder: "zudoze/kb",
        device: "Mobile",
        hold: ["open.md", "sub/new.md"],
        parallel: 2,
      },
    ]);
    // The run's events never came, so it still counts as running; and within the interval nothing starts anyway.
    await act(() => sync.attempt(false));
    expect(runs()).toHaveLength(1);
  });
});

describe("sync pacing", () => {
  it.each<[Record<string, string>, number, number]>([
    [{}, 60_000, 3],
    [{ "zudoze.sync.autoSyncSecs": "15", "zudoze.sync.parallel": "6" }, 15_000, 6],
    [{ "zudoze.sync.autoSyncSecs": "14", "zudoze.sync.parallel": "7" }, 60_000, 3],
    [{ "zudoze.sync.autoSyncSecs": "abc", "zudoze.sync.parallel": "2.5" }, 60_000, 3],
    [{ "zudoze.sync.autoSyncSecs": "3600", "zudoze.sync.parallel": "1" }, 3_600_000, 1],
  ])("settings %o pace at %d ms, %d at a time", (stored, interval, parallel) => {
    expect(syncPacing((k) => stored[k] ?? null)).toEqual({ intervalMs: interval, parallel });
  });
});
