import { afterEach, describe, expect, it, vi } from "vitest";
import { backupChip, StatusMessage } from "./status";
import { countWords, countWordsInSlices, formatWordCount, setWordSegmenterForTests } from "./wordCount";

afterEach(() => setWordSegmenterForTests(undefined));

describe("countWords", () => {
  it.each([
    ["", 0],
    ["one two", 2],
    ["```\nconst a = 1;\n```", 0],
    ["before\n```js\nx y z\n```\nafter", 2],
    ["```\nnever closed words", 3],
    ["Hello ![alt](data:image/png;base64,iVBORw0KGgo=)", 2],
    ['<img src="DATA:image/svg+xml;charset=utf-8;base64,PHN2Zz4=">', 2],
    ["สวัสดีครับ ผมชื่อสมชาย", 5],
  ])("%j counts %j", (text, want) => {
    expect(countWords(text)).toBe(want);
  });

  it("counts pieces between white space without a segmenter", () => {
    setWordSegmenterForTests(null);
    expect(countWords("  one\ttwo\n\nthree  ")).toBe(3);
    expect(countWords("สวัสดีครับ ผมชื่อสมชาย")).toBe(2);
    expect(countWords("```\nx\n```")).toBe(0);
  });

  it("formats with grouping", () => {
    expect(formatWordCount(0)).toBe("0 words");
    expect(formatWordCount(1234)).toMatch(/^1.?234 words$/);
  });
});

describe("countWordsInSlices", () => {
  const long = "Some words here.\n```\nnot counted\n```\n".repeat(10_000);

  it("counts a long note in several tasks, to the same count, and stops when abandoned", () => {
    vi.useFakeTimers();
    // Each reading of the clock is 1 ms later: a slice ends after its budget however fast the machine is.
    let clock = 0;
    const now = vi.spyOn(performance, "now").mockImplementation(() => clock++);
    try {
      const got: number[] = [];
      countWordsInSlices(long, (n) => got.push(n));
      expect(got).toEqual([]);
      vi.runAllTimers();
      expect(got).toEqual([countWords(long)]);
      expect(got[0]).toBe(30_000);

      const abandoned: number[] = [];
      const stop = countWordsInSlices(long, (n) => abandoned.push(n));
      stop();
      vi.runAllTimers();
      expect(abandoned).toEqual([]);
    } finally {
      now.mockRestore();
      vi.useRealTimers();
    }
  });

  it.each([
    ["lines", "one two three\n".repeat(5_000), 15_000],
    ["one long line", "one two three ".repeat(5_000), 15_000],
    ["a long line without spaces between lines", ("x".repeat(20_000) + "\nword word\n").repeat(3), 9],
  ])("counts %s in pieces to the whole text's count", (_, text, want) => {
    expect(countWords(text)).toBe(want);
  });

  it("segments again only the pieces an edit touched", () => {
    const real = new Intl.Segmenter(undefined, { granularity: "word" });
    let segmented = 0;
    setWordSegmenterForTests({
      segment(text: string) {
        segmented += text.length;
        return real.segment(text);
      },
    });
    const run = (text: string) => {
      const got: number[] = [];
      countWordsInSlices(text, (n) => got.push(n));
      vi.runAllTimers();
      return got[0];
    };
    vi.useFakeTimers();
    try {
      expect(run(long)).toBe(30_000);
      expect(segmented).toBeGreaterThan(150_000);
      const edited = long.slice(0, 150_000) + "new " + long.slice(150_000);
      const want = countWords(edited);
      segmented = 0;
      expect(run(edited)).toBe(want);
      expect(segmented).toBeLessThan(20_000);
    } finally {
      vi.useRealTimers();
    }
  });

  it("counts a short note at once", () => {
    const got: number[] = [];
    countWordsInSlices("one two three", (n) => got.push(n));
    expect(got).toEqual([3]);
  });
});

describe("StatusMessage", () => {
  it("returns to Ready 3 s after a new text; the same text again does not extend", () => {
    vi.useFakeTimers();
    try {
      const seen: string[] = [];
      const m = new StatusMessage((t) => seen.push(t), 3000);
      m.set("Saved a.md");
      vi.advanceTimersByTime(2000);
      m.set("Saved a.md");
      vi.advanceTimersByTime(1000);
      expect(m.current).toBe("Ready");
      m.set("Opened b.md");
      vi.advanceTimersByTime(2000);
      m.set("Created new-1.md");
      vi.advanceTimersByTime(2999);
      expect(m.current).toBe("Created new-1.md");
      vi.advanceTimersByTime(1);
      expect(seen).toEqual(["Saved a.md", "Ready", "Opened b.md", "Created new-1.md", "Ready"]);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("backup chip", () => {
  const now = new Date(2026, 11, 17, 10, 0).getTime();
  it.each([
    [{ state: "idle", lastAt: new Date(2026, 11, 17, 9, 5).getTime() }, true, "☁ Backed up 09:05"],
    [{ state: "idle", lastAt: new Date(2026, 11, 16, 23, 59).getTime() }, true, "☁ Backed up 12/16"],
    [{ state: "idle", lastAt: new Date(2026, 0, 5, 8, 0).getTime() }, true, "☁ Backed up 1/5"],
    [{ state: "idle", lastAt: null }, true, null],
    [{ state: "idle", lastAt: now }, false, null],
    [{ state: "running", lastAt: null }, false, " Backing up…"],
    [{ state: "done", lastAt: now }, false, "✓ Backed up"],
    [{ state: "error", lastAt: now, error: "disk full" }, true, "⚠ Backup failed"],
  ] as const)("%j (enabled %j) shows %j", (status, enabled, want) => {
    expect(backupChip(status, enabled, now)?.text ?? null).toBe(want);
  });

  it("gives the error chip its own tooltip and makes it a button", () => {
    expect(backupChip({ state: "error", lastAt: 1 }, true, now)).toMatchObject({
      tooltip: "Auto-backup failed. Click for details",
      clickable: true,
    });
    expect(backupChip({ state: "done", lastAt: 1 }, true, now)?.tooltip).toBe("Last auto-backup");
    expect(backupChip({ state: "done", lastAt: null }, true, now)?.tooltip).toBeNull();
  });
});
