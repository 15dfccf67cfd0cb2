// @vitest-environment jsdom
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { requestFocus } from "./focusOwner";

let fieldA: HTMLInputElement;
let fieldB: HTMLInputElement;
let target: HTMLTextAreaElement;

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["setTimeout", "clearTimeout", "requestAnimationFrame", "cancelAnimationFrame"] });
  document.body.innerHTML = `<input id="a"><input id="b"><textarea id="t"></textarea>`;
  fieldA = document.querySelector("#a")!;
  fieldB = document.querySelector("#b")!;
  target = document.querySelector("#t")!;
});
afterEach(() => {
  vi.useRealTimers();
  (document.activeElement as HTMLElement | null)?.blur();
});

const press = (el: Element) => el.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true }));
const key = (el: Element) => el.dispatchEvent(new KeyboardEvent("keydown", { key: "x", bubbles: true }));

/** What happens between the request and its run, and whether it runs. */
const cases: [string, (() => void) | null, (() => void) | null, boolean][] = [
  ["nothing happened meanwhile: runs", null, null, true],
  ["asked from a field that still has the keyboard: runs", () => fieldA.focus(), null, true],
  ["the focused element went away (keyboard nowhere): runs", () => fieldA.focus(), () => fieldA.remove(), true],
  ["keys typed with the keyboard nowhere: runs, it gives them a home", null, () => key(document.body), true],
  ["the keyboard is already where the run puts it: runs", null, () => target.focus(), true],
  ["the user pressed the pointer since: dropped", null, () => press(fieldB), false],
  ["the keyboard moved to another field since: dropped", () => fieldA.focus(), () => fieldB.focus(), false],
  ["the user typed into the field that had the keyboard: dropped", () => fieldA.focus(), () => key(fieldA), false],
  ["the user typed into a field the keyboard went to: dropped", null, () => (fieldB.focus(), key(fieldB)), false],
];

describe("requestFocus", () => {
  it.each(cases)("%s", (_name, before, meanwhile, runs) => {
    before?.();
    const run = vi.fn(() => target.focus());
    requestFocus({ run, target: () => target, when: 50 });
    meanwhile?.();
    vi.advanceTimersByTime(60);
    expect(run).toHaveBeenCalledTimes(runs ? 1 : 0);
  });

  it("runs at the next frame by default", () => {
    const run = vi.fn();
    requestFocus({ run });
    expect(run).not.toHaveBeenCalled();
    vi.advanceTimersToNextFrame();
    expect(run).toHaveBeenCalledTimes(1);
  });

  it("a newer request replaces an older one", () => {
    const older = vi.fn();
    const newer = vi.fn();
    requestFocus({ run: older, when: 50 });
    requestFocus({ run: newer, when: 50 });
    vi.advanceTimersByTime(60);
    expect([older.mock.calls.length, newer.mock.calls.length]).toEqual([0, 1]);
  });

  it("a dropped request, a request no longer wanted and a cancelled one never run", () => {
    const run = vi.fn();
    requestFocus({ run, when: 50, stillWanted: () => false });
    vi.advanceTimersByTime(60);
    const cancel = requestFocus({ run, when: 50 });
    cancel();
    vi.advanceTimersByTime(60);
    expect(run).not.toHaveBeenCalled();
  });

  it("a second pass runs while the keyboard stays where the first put it, and not after the user moved it", () => {
    const run = vi.fn(() => target.focus());
    requestFocus({ run, when: [10, 100] });
    vi.advanceTimersByTime(20);
    vi.advanceTimersByTime(100);
    expect(run).toHaveBeenCalledTimes(2);
    const again = vi.fn(() => target.focus());
    requestFocus({ run: again, when: [10, 100] });
    vi.advanceTimersByTime(20);
    fieldB.focus();
    vi.advanceTimersByTime(100);
    expect(again).toHaveBeenCalledTimes(1);
  });
});
