import { describe, expect, it } from "vitest";
import { initialHighlight, moveHighlight, placePopup, visibleOptions, type SelectOption } from "./searchSelectModel";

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
