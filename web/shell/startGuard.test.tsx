import { afterEach, describe, expect, it } from "vitest";
import { guardOpening } from "./startGuard";

const mark = () => localStorage.getItem("zudoze.tabsOpening");

describe("the start guard's mark", () => {
  afterEach(() => localStorage.clear());

  it.each([
    ["stays while the views have not been drawn (a hang or a crash)", () => undefined, true],
    ["goes with a page that unloads on its own (a reload, the window closed)", () => window.dispatchEvent(new Event("pagehide")), false],
  ])("%s", (_name, then, left) => {
    guardOpening();
    expect(mark()).not.toBeNull();
    then();
    expect(mark() !== null).toBe(left);
  });

  it("goes when the views it guarded are taken down", () => {
    const cancel = guardOpening();
    cancel();
    expect(mark()).toBeNull();
  });
});
