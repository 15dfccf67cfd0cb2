import { describe, expect, it } from "vitest";
import { formatAccelerator, recordStep, type KeyPress } from "./accelerator";
import { formatFileSize } from "./fileSize";
import { initialHighlight, moveHighlight, placePopup, visibleOptions, type SelectOption } from "./searchSelectModel";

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

describe("searchable dropdown", () => {
  const fonts: SelectOption<string>[] = [
    { value: "", label: "Default", quiet: true },
    { value: "Inter", label: "Inter" },
    { value: "Noto Serif", label: "Noto Serif" },
    { value: "Noto Sans", label: "Noto Sans" },
  ];
  const custom = (text: string): SelectOption<string> => ({ value: text, label: `Use "${text}"` });
  const labels = (search: string, withCustom = true) => visibleOptions(fonts, search, withCustom ? custom : undefined).map((o) => o.label);

  it.each([
    ["", ["Default", "Inter", "Noto Serif", "Noto Sans"]],
    ["  ", ["Default", "Inter", "Noto Serif", "Noto Sans"]],
    ["noto", ["Noto Serif", "Noto Sans", 'Use "noto"']],
    ["NOTO SERIF", ["Noto Serif"]],
    [" Comic Sans ", ['Use "Comic Sans"']],
    ["def", ['Use "def"']],
    ["default", []],
  ])("search %j lists %j", (search, expected) => {
    expect(labels(search)).toEqual(expected);
  });

  it("offers no custom entry without a maker", () => {
    expect(labels("zzz", false)).toEqual([]);
  });

  it("places the popup below, or above when the room below is short and above is larger", () => {
    const trigger = { top: 100, bottom: 132, left: 40, width: 200 };
    expect(placePopup(trigger, 800, false)).toEqual({ left: 40, top: 136, minWidth: 200, maxWidth: 360, maxHeight: 300, upward: false });
    expect(placePopup(trigger, 800, true).maxHeight).toBe(344);
    const low = { top: 700, bottom: 732, left: 10, width: 400 };
    expect(placePopup(low, 800, true)).toEqual({ left: 10, bottom: 104, minWidth: 400, maxWidth: 400, maxHeight: 344, upward: true });
    // Short below but even less above: stays below, shrunk to the room.
    const tight = { top: 150, bottom: 182, left: 0, width: 100 };
    expect(placePopup(tight, 400, false)).toMatchObject({ upward: false, maxHeight: 206 });
  });

  it("highlights the current value on opening and moves without wrapping", () => {
    expect(initialHighlight(fonts, "Noto Serif")).toBe(2);
    expect(initialHighlight(fonts, "Missing")).toBe(0);
    expect(moveHighlight(3, 1, 4)).toBe(3);
    expect(moveHighlight(0, -1, 4)).toBe(0);
    expect(moveHighlight(1, 1, 4)).toBe(2);
  });
});

describe("file sizes", () => {
  it.each([
    [0, "1 KB"],
    [1536, "2 KB"],
    [1_048_575, "1024 KB"],
    [1_048_576, "1.0 MB"],
    [5_347_738, "5.1 MB"],
  ])("%d bytes read %s", (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});
