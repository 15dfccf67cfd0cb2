// The workbook as a user gets it: LibreOffice opens and re-saves it, and what it kept is read back; its CSV
// conversion is a reader that shares no code with the writer.
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import ExcelJS from "exceljs";
import { afterAll, describe, expect, it } from "vitest";
import { buildPlanWorkbook, buildPlanWorkbookBytes, COLOURS, ROW_FILLS } from "./workbook";
import { planNote } from "./testPlans";

const TODAY = "2026-01-05";
const dir = mkdtempSync(join(tmpdir(), "plan-xlsx-"));
afterAll(() => rmSync(dir, { recursive: true, force: true }));

/** Converts with LibreOffice headless (its own profile, so parallel runs do not share one). */
function libreOffice(file: string, to: string, outDir: string): void {
  execFileSync(
    "soffice",
    [`-env:UserInstallation=file://${dir}/profile`, "--headless", "--convert-to", to, "--outdir", outDir, file],
    { stdio: "pipe", timeout: 120_000 },
  );
}

async function throughLibreOffice(name: string, bytes: Uint8Array) {
  const file = join(dir, name + ".xlsx");
  writeFileSync(file, bytes);
  libreOffice(file, "xlsx", join(dir, "lo"));
  libreOffice(file, "csv:Text - txt - csv (StarCalc):44,34,76", join(dir, "csv"));
  const wb = new ExcelJS.Workbook();
  await wb.xlsx.load(readFileSync(join(dir, "lo", name + ".xlsx")) as unknown as ArrayBuffer);
  // A headless conversion makes no view, so LibreOffice writes no panes back: those are read from our file.
  const ours = new ExcelJS.Workbook();
  await ours.xlsx.load(bytes as unknown as ArrayBuffer);
  const csv = readFileSync(join(dir, "csv", name + ".csv"), "utf8")
    .split(/\r?\n/)
    .map((l) => l.split(","));
  return { wb, csv, ours };
}

const fillOf = (ws: ExcelJS.Worksheet, r: number, c: number) => {
  const f = ws.getCell(r, c).fill as ExcelJS.FillPattern | undefined;
  return f && f.type === "pattern" && f.pattern === "solid" ? (f.fgColor?.argb ?? "").toUpperCase() : null;
};
const text = (ws: ExcelJS.Worksheet, r: number, c: number) => {
  const v = ws.getCell(r, c).value;
  return v === null || v === undefined ? "" : String(v);
};
const FIXED = ["#", "Task", "Days", "Start", "End", "%", "Resource", "Predecessor", "Notes", "Risk"];

describe.each<[number, string, string, string, number]>([
  // span, zoom, first column's band and tick, columns to the day 2026-01-05 (the first covered by Build)
  [100, "day", "Jan 2026", "2", 4],
  [200, "week", "Dec 2025", "29", 2],
  [900, "month", "2025", "Dec", 2],
])("a plan of %i days", (span, zoom, band, tick, buildCol) => {
  it(`opens in LibreOffice with ${zoom} columns, merges, fills and frozen panes`, async () => {
    const bytes = (await buildPlanWorkbookBytes(planNote(span), "launch", { today: TODAY }))!;
    const { wb, csv, ours } = await throughLibreOffice(`plan-${span}`, bytes);
    const ws = wb.getWorksheet("Plan")!;
    expect(ws).toBeTruthy();
    const fixed = FIXED.length;
    // Header rows.
    expect(FIXED.map((_, i) => text(ws, 2, i + 1))).toEqual(FIXED);
    expect(text(ws, 1, 1)).toBe("launch");
    expect(ws.getCell(1, 1).font?.bold).toBe(true);
    expect(ws.getCell(1, fixed).isMerged).toBe(true);
    expect(ws.getCell(1, fixed).master.address).toBe("A1");
    expect(text(ws, 1, fixed + 1)).toBe(band);
    expect(fillOf(ws, 1, fixed + 1)).toBe(COLOURS.band);
    expect(text(ws, 2, fixed + 1)).toBe(tick);
    expect(ours.getWorksheet("Plan")!.views[0]).toMatchObject({ state: "frozen", xSplit: fixed, ySplit: 2 });
    // The widths say which zoom was taken.
    expect(ws.getColumn(fixed + 1).width).toBeCloseTo({ day: 3.2, week: 5, month: 6.5 }[zoom]!, 0);
    // Band runs: every month (or year) one merged run.
    const merges = (ws.model as unknown as { merges: string[] }).merges;
    expect(merges.filter((m) => /^[A-Z]+1:[A-Z]+1$/.test(m)).length).toBeGreaterThan(1);

    // Task rows from row 3: Phase 1 (summary), Build, Review, Test, Launch.
    expect(text(ws, 3, 2)).toBe("Phase 1");
    expect(ws.getCell(3, 2).font?.bold).toBe(true);
    expect(ws.getCell(4, 2).alignment?.indent).toBe(1);
    expect(ws.getCell(4, 1).value).toBe(2);
    expect(ws.getCell(4, 3).value).toBe(3);
    expect([text(ws, 4, 4), text(ws, 4, 5), text(ws, 4, 6)]).toEqual(["2026-01-05", "2026-01-07", "50%"]);
    expect(text(ws, 6, 8)).toBe("3");
    expect(text(ws, 7, 2)).toBe("◆ Launch");
    expect([text(ws, 7, 3), text(ws, 7, 5), text(ws, 7, 6)]).toEqual(["0", "", ""]);
    // Highlight fills: a known colour fills the fixed cells only; an unknown key gives none.
    expect(fillOf(ws, 6, 2)).toBe(ROW_FILLS.teal);
    expect(fillOf(ws, 6, fixed)).toBe(ROW_FILLS.teal);
    expect(fillOf(ws, 5, 2)).toBeNull();
    // Bars: Build's first day is filled with the bar colour.
    expect(fillOf(ws, 4, fixed + buildCol)).toBe(COLOURS.bar);
    if (zoom === "day") {
      expect(fillOf(ws, 4, fixed + 2)).toBe(COLOURS.weekend); // Saturday 3 January
      expect(fillOf(ws, 2, fixed + 7)).toBe(COLOURS.holidayHeader); // 8 January is a holiday
      expect(ws.getCell(2, fixed + 4).border?.left?.color?.argb).toBe(COLOURS.today);
    }
    // The milestone's mark sits in the column of its day and nowhere else in its row.
    const marks = ws.getRow(7).values as unknown[];
    expect(marks.filter((v) => v === "◆").length).toBe(1);

    // The independent reader: the CSV LibreOffice writes.
    expect(csv[1].slice(0, fixed)).toEqual(FIXED);
    expect(csv[3].slice(0, 8)).toEqual(["2", "Build", "3", "2026-01-05", "2026-01-07", "50%", "Ann", ""]);
    expect(csv[6][1]).toBe("◆ Launch");
  }, 120_000);
});

it("writes the resources sheet with overlaps in red", async () => {
  const bytes = (await buildPlanWorkbookBytes(planNote(100), "launch", { today: TODAY, mode: "resources" }))!;
  const { wb, csv } = await throughLibreOffice("resources", bytes);
  const ws = wb.getWorksheet("Resources")!;
  expect(["Resource / Task", "Start", "End", "Days", "%"].map((_, i) => text(ws, 2, i + 1))).toEqual(["Resource / Task", "Start", "End", "Days", "%"]);
  expect(text(ws, 1, 1)).toBe("launch: Resources");
  // Ann: Build and Review overlap on 2026-01-07; Bob: Review and Test; then (Unassigned).
  expect(text(ws, 3, 1)).toBe("Ann   ⚠ overlapping");
  expect(fillOf(ws, 3, 1)).toBe(COLOURS.group);
  expect(ws.getCell(3, 4).value).toBe(6);
  expect(text(ws, 4, 1)).toBe("  Phase 1 › Build");
  expect(text(ws, 5, 1)).toBe("  Phase 1 › Review");
  expect(text(ws, 6, 1)).toBe("Bob");
  const col = (iso: string) => 6 + Number(iso.slice(8)) - 2; // the first timeline column is 2026-01-02
  expect(fillOf(ws, 4, col("2026-01-07"))).toBe(COLOURS.overlap);
  expect(fillOf(ws, 5, col("2026-01-07"))).toBe(COLOURS.overlap);
  expect(fillOf(ws, 4, col("2026-01-06"))).toBe(COLOURS.bar);
  expect(fillOf(ws, 5, col("2026-01-09"))).toBe(COLOURS.bar);
  expect(csv.find((r) => r[0] === "(Unassigned)")).toBeTruthy();
  expect(csv.find((r) => r[0] === "  ◆ Launch")?.slice(1, 5)).toEqual([expect.stringMatching(/^2026-04-1/), "", "0", ""]);
}, 120_000);

describe("columns and pictures", () => {
  it.each<[string, readonly string[] | null, string | undefined, string[]]>([
    ["only Notes chosen", ["notes"], undefined, ["#", "Task", "Notes"]],
    ["the stored order wins, unknown keys dropped", null, "[notes, bogus, task]", ["#", "Notes", "Task", "Days", "Start", "End", "%", "Resource", "Predecessor", "Risk"]],
    ["hidden columns still export when none were chosen", null, undefined, FIXED],
  ])("%s", async (_n, columns, colOrder, headers) => {
    const wb = (await buildPlanWorkbook(planNote(30, { colOrder, hidden: "[notes]" }), "p", { today: TODAY, columns }))!;
    const ws = wb.getWorksheet("Plan")!;
    expect(headers.map((_, i) => text(ws, 2, i + 1))).toEqual(headers);
    expect(ws.views[0]).toMatchObject({ xSplit: headers.length });
  });

  it("draws the summary bar as a picture over its span, in the middle third of the row", async () => {
    const wb = (await buildPlanWorkbook(planNote(30), "", { today: TODAY }))!;
    const ws = wb.getWorksheet("Plan")!;
    expect(text(ws, 1, 1)).toBe("Project plan");
    const images = ws.getImages();
    expect(images).toHaveLength(1);
    const range = images[0].range as unknown as { tl: { nativeRow: number; nativeCol: number }; br: { nativeCol: number } };
    expect(range.tl.nativeRow).toBe(2);
    // Phase 1 runs 2026-01-05 to 2026-01-12: eight day columns after the ten fixed ones and three lead days.
    expect(range.tl.nativeCol).toBe(10 + 3);
    expect(range.br.nativeCol).toBe(10 + 3 + 8);
  });

  it("gives nothing for a note without a readable plan", async () => {
    expect(await buildPlanWorkbookBytes("# Just a note\n", "x", { today: TODAY })).toBeNull();
  });
});
