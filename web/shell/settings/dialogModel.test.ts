import { describe, expect, it } from "vitest";
import { DEFAULT_CAPTURE_SETTINGS, TAB_MAX_ROWS_RANGE, type CaptureSettings } from "../../common/settings";
import { answerPrompt, followSettings, navEntryFor, openDialogState, requestLeave, tabRowsFromInput, type DialogState } from "./dialogModel";

const stored: CaptureSettings = { ...DEFAULT_CAPTURE_SETTINGS };
const onExport = (draftFont: string): DialogState => ({
  ...openDialogState(stored),
  page: "export",
  draft: { ...openDialogState(stored).draft, docxFontLatin: draftFont },
});

describe("leaving the Export page", () => {
  it("waits behind the prompt while the working copy differs, newest action first", () => {
    const dirty = onExport("Comic Sans");
    const r1 = requestLeave(dirty, stored, { kind: "navigate", page: "appearance" });
    expect(r1.run).toBeNull();
    const r2 = requestLeave(r1.state, stored, { kind: "close" });
    expect(r2.run).toBeNull();
    expect(r2.state.pending).toEqual({ kind: "close" });
  });

  it("runs at once with a clean copy or on another page", () => {
    const clean = onExport(stored.docxFontLatin);
    expect(requestLeave(clean, stored, { kind: "close" }).run).toEqual({ kind: "close" });
    const elsewhere = { ...onExport("Comic Sans"), page: "paste" as const };
    expect(requestLeave(elsewhere, stored, { kind: "close" }).run).toEqual({ kind: "close" });
  });

  it.each([
    ["keep", null, "Comic Sans", null],
    ["discard", { kind: "navigate", page: "appearance" }, stored.docxFontLatin, null],
    ["save", { kind: "navigate", page: "appearance" }, "Comic Sans", "Comic Sans"],
  ] as const)("the prompt's %s", (choice, run, draftAfter, savedFont) => {
    const waiting = requestLeave(onExport("Comic Sans"), stored, { kind: "navigate", page: "appearance" }).state;
    const r = answerPrompt(waiting, stored, choice);
    expect(r.run).toEqual(run);
    expect(r.state.pending).toBeNull();
    expect(r.state.draft.docxFontLatin).toBe(draftAfter);
    expect(r.save?.docxFontLatin ?? null).toBe(savedFont);
  });

  it("takes outside changes into a clean copy only", () => {
    const changed = { ...stored, pdfFontMono: "Fira Code" };
    expect(followSettings(onExport(stored.docxFontLatin), stored, changed).draft.pdfFontMono).toBe("Fira Code");
    const dirty = followSettings(onExport("Comic Sans"), stored, changed);
    expect(dirty.draft.pdfFontMono).toBe(stored.pdfFontMono);
    expect(dirty.draft.docxFontLatin).toBe("Comic Sans");
  });
});

describe("dialog rules", () => {
  it("opens on Quick Capture and marks Plugins for its pages", () => {
    expect(openDialogState(stored).page).toBe("capture");
    expect(navEntryFor("plan")).toBe("plugins");
    expect(navEntryFor("kb")).toBe("plugins");
    expect(navEntryFor("sync")).toBe("sync");
  });

  it.each([
    ["12", 8],
    ["2.4", 2],
    ["", 1],
    ["0", 1],
    ["abc", null],
  ])("the rows field %j sets %j", (text, rows) => {
    expect(tabRowsFromInput(text, TAB_MAX_ROWS_RANGE)).toBe(rows);
  });
});
