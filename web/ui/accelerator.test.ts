import { describe, expect, it } from "vitest";
import { formatAccelerator, recordStep, type KeyPress } from "./accelerator";

const press = (key: string, mods: Partial<KeyPress> = {}): KeyPress => ({
  key,
  ctrlKey: false,
  metaKey: false,
  altKey: false,
  shiftKey: false,
  ...mods,
});

describe("shortcut recorder", () => {
  it.each([
    ["Ctrl+Shift+K", press("K", { ctrlKey: true, shiftKey: true }), "Control+Shift+K"],
    ["Windows key with Alt and J", press("j", { metaKey: true, altKey: true }), "Super+Alt+J"],
    ["Ctrl with the space bar", press(" ", { ctrlKey: true }), "Control+Space"],
    ["all four modifiers in fixed order", press("x", { shiftKey: true, altKey: true, metaKey: true, ctrlKey: true }), "Control+Super+Alt+Shift+X"],
    ["a digit stays", press("7", { altKey: true }), "Alt+7"],
    ["a slash stays", press("/", { ctrlKey: true }), "Control+/"],
    ["arrow", press("ArrowLeft", { ctrlKey: true }), "Control+Left"],
    ["Backspace", press("Backspace", { ctrlKey: true }), "Control+Backspace"],
    ["other keys keep their name", press("PageUp", { altKey: true }), "Alt+PageUp"],
    ["function key", press("F5", { ctrlKey: true }), "Control+F5"],
  ])("%s", (_name, key, accelerator) => {
    expect(recordStep(key)).toEqual({ kind: "capture", accelerator });
  });

  it.each([
    ["a plain letter", press("a")],
    ["a modifier alone", press("Control", { ctrlKey: true })],
    ["Shift alone", press("Shift", { shiftKey: true })],
    ["the OS key alone", press("OS")],
    ["a function key without modifier", press("F5")],
  ])("ignores %s and keeps recording", (_name, key) => {
    expect(recordStep(key)).toEqual({ kind: "ignore" });
  });

  it("stops on Escape with or without modifiers", () => {
    expect(recordStep(press("Escape"))).toEqual({ kind: "stop" });
    expect(recordStep(press("Escape", { ctrlKey: true }))).toEqual({ kind: "stop" });
  });

  it.each([
    ["CommandOrControl+Alt+N", "Win32", "Ctrl + Alt + N"],
    ["CommandOrControl+Alt+N", "MacIntel", "Cmd + Alt + N"],
    ["Super+Alt+J", "Linux x86_64", "Win + Alt + J"],
    ["Super+Alt+J", "macintosh", "Cmd + Alt + J"],
    ["Control+Shift+K", "MacIntel", "Ctrl + Shift + K"],
  ])("shows %s on %s as %s", (accelerator, platform, label) => {
    expect(formatAccelerator(accelerator, platform)).toBe(label);
  });
});
