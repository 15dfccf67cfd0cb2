import { describe, expect, it } from "vitest";
import { revealLabel, trashName } from "./platformWords";

describe("the desktop's words", () => {
  it.each([
    ["Linux x86_64", "Show in Files", "Trash"],
    ["Win32", "Reveal in Explorer", "Recycle Bin"],
  ])("on %s", (platform, reveal, trash) => {
    expect(revealLabel(platform)).toBe(reveal);
    expect(trashName(platform)).toBe(trash);
  });
});
