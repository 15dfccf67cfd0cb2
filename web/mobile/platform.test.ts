import { afterEach, describe, expect, it } from "vitest";
import { setTransportForTests } from "../host";
import type { Transport } from "../host/transport";
import { appPlatform, isMobileUi, resetAppPlatformForTests } from "./platform";
import { setSettingsStorageForTests } from "../common/settings";

const host = (answer: () => unknown): Transport & { calls: number } => {
  const t = {
    kind: "bridge" as const,
    calls: 0,
    async invoke() {
      t.calls++;
      return answer();
    },
    subscribe: async () => () => {},
    fileUrl: () => null,
  };
  return t;
};

afterEach(() => {
  resetAppPlatformForTests();
  setSettingsStorageForTests(undefined);
});

describe("platform", () => {
  it.each([
    [null, "Mozilla/5.0 (iPhone; CPU iPhone OS 17_0)", true],
    [null, "Mozilla/5.0 (Linux; ANDROID 14)", true],
    [null, "Mozilla/5.0 (X11; Linux x86_64)", false],
    ["true", "Mozilla/5.0 (X11; Linux x86_64)", true],
    ["false", "iPad", false],
    ["yes", "iPad", true],
  ])("forceMobile %j with %j gives %j", (forced, ua, want) => {
    const map = new Map<string, string>(forced === null ? [] : [["zudoze.forceMobile", forced]]);
    setSettingsStorageForTests({
      getItem: (k) => map.get(k) ?? null,
      setItem: () => {},
      removeItem: () => {},
    });
    expect(isMobileUi(ua)).toBe(want);
  });

  it.each([
    [() => "android", "android"],
    [() => "windows", "desktop"],
    [() => Promise.reject("boom"), "desktop"],
  ])("answers the platform and asks only once", async (answer, want) => {
    const t = host(answer);
    setTransportForTests(t);
    expect(await appPlatform()).toBe(want);
    expect(await appPlatform()).toBe(want);
    expect(t.calls).toBe(1);
  });
});
