import { act } from "react";
import { describe, expect, it } from "vitest";
import { mountPerTest } from "../../ui/testRoot";
import { useSyncTriggers } from "./useSyncTriggers";

const view = mountPerTest();
let tries = 0;

function Harness(p: { enabled: boolean; whenShown: boolean }) {
  useSyncTriggers(() => tries++, p);
  return null;
}

const focus = () => window.dispatchEvent(new Event("focus"));
const shown = () => document.dispatchEvent(new Event("visibilitychange"));

describe("the events that try an automatic sync", () => {
  it.each([
    ["focus, desktop", { enabled: true, whenShown: false }, focus, 1],
    ["focus, mobile", { enabled: true, whenShown: true }, focus, 1],
    ["shown again, mobile", { enabled: true, whenShown: true }, shown, 1],
    ["shown again, desktop", { enabled: true, whenShown: false }, shown, 0],
    ["focus while off", { enabled: false, whenShown: true }, focus, 0],
    ["shown again while off", { enabled: false, whenShown: true }, shown, 0],
  ])("%s", (_, props, event, want) => {
    tries = 0;
    view.render(<Harness {...props} />);
    act(event);
    expect(tries).toBe(want);
  });

  it("stops listening once unmounted", () => {
    tries = 0;
    view.render(<Harness enabled whenShown />);
    act(() => view.root.unmount());
    focus();
    shown();
    expect(tries).toBe(0);
  });
});
