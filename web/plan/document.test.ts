import { describe, expect, it } from "vitest";
import { readPlanBlock, writePlanBlock } from "./block";
import { formatPlanDate, formatPredecessors, parsePlanDate, parsePredecessorText, splitTableRow } from "./cells";
import { hasPlanBlock, parsePlanDocument, writePlanDocument, writePlanRowEdit } from "./document";
import { newPlanTemplate } from "./edits";
import { parseLenientValue } from "./lenient";
import { parsePlanNotes, writePlanNotes } from "./notes";
import { writeTaskTable } from "./table";
import { type PlanConfig, type PlanTask, type ReadablePlan } from "./types";

function read(note: string): ReadablePlan {
  const doc = parsePlanDocument(note);
  if (!doc.ok) throw new Error(doc.error);
  return doc;
}

const block = (...lines: string[]) => "```zudoze-plan\n" + lines.join("\n") + "\n```";

describe("lenient values", () => {
  it.each<[string, unknown]>([
    ["", null],
    ["true", true],
    ["-12", -12],
    ["-.5", -0.5],
    ["2026-01-05", "2026-01-05"],
    ["'a, b'", "a, b"],
    ['"open', "open"],
    ["[1, x, 'y']", [1, "x", "y"]],
    ["{ a: 1, 'b c': [2], a: 3 }", { a: 3, "b c": [2] }],
    ["{ a: { b: } }", { a: { b: null } }],
    ["[1, 2] tail", [1, 2]],
  ])("%s", (text, value) => expect(parseLenientValue(text)).toEqual(value));
});

describe("plan block", () => {
  it.each<[string, string[], Partial<PlanConfig> | ((c: PlanConfig) => unknown), unknown?]>([
    ["zoom and a rounded width, comment dropped", ["view: { zoom: month, taskW: 250.4 } # wide"], (c) => [c.view.zoom, c.view.taskW], ["month", 250.4]],
    ["a value with # is cut there", ["view: { colors: { 2: #f00 } }"], (c) => c.view.colors, undefined],
    ["weekday names, full names and numbers", ["workdays: [Mon, Tuesday, 3]"], { workdays: [1, 2, 3] }],
    ["workdays as numbers mean weekdays, 7 is Sunday", ["workdays: [1, 2, 3, 4, 5, 7]"], { workdays: [1, 2, 3, 4, 5, 0] }],
    ["a list of nothing readable keeps the previous days", ["workdays: [x, 9]"], { workdays: [1, 2, 3, 4, 5] }],
    ["an empty list means no working day", ["workdays: []"], { workdays: [] }],
    ["dependency type is case-sensitive", ["deps: { 4: [{ on: 2, type: ss }, { type: SS }, { on: 3, type: SF, lag: -2 }] }"],
      { deps: { 4: [{ on: 2, type: "FS", lag: 0 }, { on: 3, type: "SF", lag: -2 }] } }],
    ["tree lines accumulate", ["tree: { 1: [2, x, 3] }", "tree: { 4: [5] }"], { tree: { 1: [2, 3], 4: [5] } }],
    ["a later key wins; unknown keys and bad kinds are ignored", ["start: 2026-01-01", "start: 2026-02-02", "colour: red", "version: [2]", "dateFormat: ymd"],
      { start: "2026-02-02", version: 1, dateFormat: "iso" }],
    ["keys are case-sensitive", ["Start: 2026-01-01"], { start: "" }],
  ])("%s", (_n, lines, expected, value) => {
    const c = readPlanBlock(lines.join("\n"), []);
    if (typeof expected === "function") expect(expected(c)).toEqual(value);
    else expect(c).toMatchObject(expected);
  });

  it("warns about unreadable working days and a missing start", () => {
    const w: string[] = [];
    readPlanBlock("workdays: [mon, 9]", w);
    expect(w).toEqual(['Working days not understood and left out: "9"', "No start date in the plan block, so today is used"]);
  });

  it("round-trips every field", () => {
    const c: PlanConfig = {
      version: 1,
      start: "2026-01-05",
      workdays: [1, 2, 3, 4, 6],
      holidays: ["2026-01-06", "2026-02-01"],
      tree: { 1: [2, 3], 10: [11] },
      deps: { 3: [{ on: 2, type: "SS", lag: 2 }], 11: [{ on: 3, type: "FF", lag: -1 }] },
      view: {
        zoom: "day",
        critical: true,
        cols: { task: 220, x_Cost: 90 },
        colOrder: ["task", "start"],
        hidden: ["notes"],
        taskW: 300,
        links: false,
        pct: false,
        res: true,
        collapsed: [1],
        colors: { 2: "pink", 3: "teal" },
      },
      dateFormat: "dmy",
    };
    const body = writePlanBlock(c);
    expect(body.split("\n")).toEqual([
      "version: 1",
      "start: 2026-01-05",
      "workdays: [mon, tue, wed, thu, sat]",
      "holidays: [2026-01-06, 2026-02-01]",
      "view: { zoom: day, critical: true, cols: { task: 220, x_Cost: 90 }, colOrder: [task, start], hidden: [notes], taskW: 300, links: false, pct: false, res: true, collapsed: [1], colors: { 2: pink, 3: teal } }",
      "tree: { 1: [2, 3], 10: [11] }",
      "deps: { 3: [{ on: 2, type: SS, lag: 2 }], 11: [{ on: 3, type: FF, lag: -1 }] }",
      "dateFormat: dmy",
    ]);
    expect(readPlanBlock(body, [])).toEqual(c);
  });
});

describe("cells", () => {
  it.each<[string, string | null]>([
    ["2026-1-5", "2026-01-05"],
    ["2026/01/05", "2026-01-05"],
    ["3/4", "2026-04-03"],
    ["Apr 3", "2026-04-03"],
    ["3 April", "2026-04-03"],
    ["5jan 2027", "2027-01-05"],
    ["January 5 2027", "2027-01-05"],
    ["2026-02-31", "2026-02-31"],
    ["3 Smarch", null],
    ["", null],
  ])("date %s", (cell, expected) => expect(parsePlanDate(cell, "2026-01-05")).toBe(expected));

  it("shows and reads back day-month-year", () => {
    expect(formatPlanDate("2026-04-03", "dmy")).toBe("3 Apr 2026");
    expect(parsePlanDate("3 Apr 2026", "2026-01-05")).toBe("2026-04-03");
    expect(formatPlanDate("2026-04-03", "iso")).toBe("2026-04-03");
  });

  it.each<[string, string]>([
    ["3, 3ss, 3 fs + 2, 4FF-1, x, 5 zz", "3, 3SS, 3FS+2, 4FF-1"],
    ["2ss", "2SS"],
    ["", ""],
  ])("predecessors %s", (text, shown) => expect(formatPredecessors(parsePredecessorText(text))).toBe(shown));

  it("splits rows with escaped bars", () => {
    expect(splitTableRow("| 1 | a \\| b | |")).toEqual(["1", "a | b", ""]);
  });
});

const NOTE = [
  "# Plan",
  "",
  "Intro text | with a pipe",
  "",
  "| # | Task | Start | Days | % | Resource | Notes | Cost (€) | Owner |",
  "|---|---|---|---|---|---|---|---|---|",
  "| | Build | 2026-01-05 | 3 | 50 | Ann | a \\| b | 10 | Zed |",
  "| | Test | | 2.5 | 120 | | | | |",
  "| 7 | Ship | | -3 | | | | | |",
  "| | Party | soon | x | | | | | |",
  "",
  "Between.",
  "",
  block("version: 1", "start: 2026-01-05", "mystery: 1", "deps: { 8: [{ on: 7 }] }"),
  "",
  "```zudoze-plan-notes",
  "## 2",
  "### Description",
  "Test it well",
  "```",
  "",
  "Tail.",
  "",
].join("\n");

describe("reading a note", () => {
  it("reads rows, ids, extra columns and warnings", () => {
    const doc = read(NOTE);
    expect(doc.tasks.map((t) => [t.id, t.name, t.start, t.days, t.percent, t.resource, t.notes])).toEqual([
      [1, "Build", "2026-01-05", 3, 50, "Ann", "a | b"],
      [2, "Test", null, 2, 100, null, null],
      [7, "Ship", null, 0, 0, null, null],
      [8, "Party", null, 0, 0, null, null],
    ]);
    expect(doc.extraColumns).toEqual([
      { key: "x_Cost%20(%E2%82%AC)", name: "Cost (€)", shown: true },
      { key: "xi_8", name: "Owner", shown: false },
    ]);
    expect(doc.tasks[0].extra).toEqual({ "x_Cost%20(%E2%82%AC)": "10", xi_8: "Zed" });
    expect(doc.warnings).toEqual([
      'Column "Owner" is kept but not shown, because Zudoze already has a column by that name. Rename it in Source to see it here',
      'Unreadable date: "soon" (#8)',
      'Unreadable Days value: "x" (#8)',
    ]);
    expect(doc.details).toEqual({ 2: { description: "Test it well", output: "", acceptance: "", risk: "" } });
  });

  it("writes back changing nothing outside the table and the blocks", () => {
    const doc = read(NOTE);
    const out = writePlanDocument(NOTE, doc, doc.tasks, doc.config, doc.details);
    const [t0, t1] = doc.tableRange!;
    expect(out.slice(0, t0)).toBe(NOTE.slice(0, t0));
    expect(out.endsWith(NOTE.slice(doc.notesRange![1]))).toBe(true);
    const again = read(out);
    expect(again.tasks).toEqual(doc.tasks);
    expect(again.config).toEqual(doc.config);
    expect(again.details).toEqual(doc.details);
    expect(out.slice(t0).split("\n")[0]).toBe("| #   | Task  | Start      | Days | %   | Resource | Notes  | Cost (€) | Owner |");
    expect(NOTE.slice(t1, doc.blockRange[0])).toBe(out.slice(again.tableRange![1], again.blockRange[0]));
  });

  it.each<[string, string, string]>([
    ["no Task column", "| # | Name | Start |\n|---|---|---|\n| 1 | a | |\n\n" + block("start: 2026-01-05"),
      'the task table has no "Task" column (its header row reads "#", "name", "start")'],
    ["no block", "| Task |\n|---|\n", "No ```zudoze-plan block found"],
    ["a block with no line", "```zudoze-plan\n```\n", "No ```zudoze-plan block found"],
    ["a fence ending in a carriage return", "```zudoze-plan\r\nstart: 2026-01-05\n```\n", "No ```zudoze-plan block found"],
  ])("refuses %s", (_n, note, error) => {
    expect(parsePlanDocument(note)).toEqual({ ok: false, error });
  });

  it("takes the nearest table before the block, else the first after it", () => {
    const t = (name: string) => `| Task |\n|---|\n| ${name} |\n`;
    expect(read(t("a") + "\n" + t("b") + "\n" + block("start: 2026-01-05") + "\n\n" + t("c")).tasks[0].name).toBe("b");
    expect(read(block("start: 2026-01-05") + "\n\n" + t("c") + "\n" + t("d")).tasks[0].name).toBe("c");
  });

  it("reads a block with one empty line as the defaults and inserts a table on the first write", () => {
    const note = "Text\n\n```zudoze-plan\n\n```\n";
    const doc = read(note);
    expect(doc.tasks).toEqual([]);
    expect(doc.warnings).toEqual(["No start date in the plan block, so today is used"]);
    const out = writePlanDocument(note, doc, [{ id: 1, name: "A", start: null, days: 1, percent: 0, resource: null, notes: null }], doc.config);
    expect(out).toBe("Text\n\n| #   | Task | Start | Days | %   | Resource | Notes |\n| --- | ---- | ----- | ---- | --- | -------- | ----- |\n| 1   | A    |       | 1    |     |          |       |\n\n" +
      "```zudoze-plan\nversion: 1\nstart: \nworkdays: [mon, tue, wed, thu, fri]\nholidays: []\nview: { zoom: week, critical: false }\n```\n");
  });

  it("warns about a newer format, missing Start and Days, and hidden columns", () => {
    const note = "| Task | Cost | | resource | Cost |\n|---|---|---|---|---|\n| a | 1 | | | 2 |\n\n" + block("version: 3", "start: 2026-01-05");
    expect(read(note).warnings).toEqual([
      "This plan was made with a newer Zudoze (format v3). Saving over it may drop fields this version does not know",
      'Column "Cost" is kept but not shown, because another column has the same name. Rename it in Source to see it here',
      'The table has no "Start" or "Days" column, so they are worked out automatically. "Cost" is shown as read-only instead. If one of those is meant to be "Start" or "Days", rename it in Source',
    ]);
  });

  it("drops the notes block when every note is empty, keeping the blank lines around it", () => {
    const doc = read(NOTE);
    const out = writePlanDocument(NOTE, doc, doc.tasks, doc.config, {});
    expect(out).not.toContain("zudoze-plan-notes");
    expect(out.endsWith("```\n\n\n\nTail.\n")).toBe(true);
  });

  it("writes notes with a fence no note line can close", () => {
    const doc = read(NOTE);
    const notes = { 1: { description: "Run:\n```sh\nmake\n```\nthen check", output: "", acceptance: "", risk: "" } };
    const out = writePlanDocument(NOTE, doc, doc.tasks, doc.config, notes);
    expect(out).toContain("````zudoze-plan-notes\n## 1");
    expect(read(out).details).toEqual(notes);
  });

  it("inserts a new notes block after the plan block", () => {
    const note = newPlanTemplate("2026-01-05");
    const doc = read(note);
    const out = writePlanDocument(note, doc, doc.tasks, doc.config, { 3: { description: "", output: "", acceptance: "Signed", risk: "" } });
    expect(out.endsWith("```\n\n```zudoze-plan-notes\n## 3\n\n### Acceptance Criteria\nSigned\n```\n")).toBe(true);
  });

  it.each<[string, string]>([
    ["without a Task column", "| Source | Notes | Who |\n| --- | --- | --- |\n| a | b | c |"],
    ["with a Task column", "| # | Task | Days |\n|---|---|---|\n| 9 | Intruder | 4 |"],
  ])("a table typed into details (%s) never becomes the task table", (_n, table) => {
    const note = "# Plan\n\n" + block("start: 2026-01-05") + "\n\nBetween.\n\n| # | Task | Days |\n|---|---|---|\n| 1 | Build | 3 |\n| 2 | Ship | 1 |\n\nTail.\n";
    const doc = read(note);
    const notes = { 1: { description: "Inputs:\n" + table, output: table, acceptance: "", risk: "" } };
    const once = writePlanDocument(note, doc, doc.tasks, doc.config, notes);
    const again = read(once);
    expect(again.tasks.map((t) => t.name)).toEqual(["Build", "Ship"]);
    expect(again.details).toEqual(notes);
    const renamed = again.tasks.map((t) => (t.id === 2 ? { ...t, name: "Launch" } : t));
    const twice = writePlanDocument(once, again, renamed, again.config, again.details);
    const tableOf = (tasks: typeof renamed) => writeTaskTable(tasks, "iso", []);
    expect(twice).toBe(once.replace(tableOf(again.tasks), tableOf(renamed)));
    expect(read(twice).details).toEqual(notes);
  });

  it.each([
    ["a backtick fence", "```\n| Task |\n|---|\n| fenced |\n```"],
    ["a tilde fence", "~~~md\n| Task |\n|---|\n| fenced |\n~~~"],
    ["a longer fence that a shorter one does not close", "````\n```\n| Task |\n|---|\n| fenced |\n```\n````"],
  ])("skips a table inside %s", (_n, fenced) => {
    const after = block("start: 2026-01-05") + "\n\n" + fenced + "\n\n| Task |\n|---|\n| real |\n";
    expect(read(after).tasks.map((t) => t.name)).toEqual(["real"]);
  });

  it("refuses to write edits that overlap instead of garbling the note", () => {
    const note = block("start: 2026-01-05") + "\n\n| Task |\n|---|\n| a |\n";
    const doc = read(note);
    const bad = { ...doc, tableRange: [doc.blockRange[0] + 3, doc.blockRange[1] + 5] as [number, number] };
    expect(() => writePlanDocument(note, bad, doc.tasks, doc.config)).toThrow(/overlap/);
  });

  it("finds the block by its exact info string", () => {
    expect(hasPlanBlock("```zudoze-plan-notes\nx\n```")).toBe(false);
    expect(hasPlanBlock("text ```zudoze-plan  title\nx\n```")).toBe(true);
  });
});

describe("notes block", () => {
  it("keeps known headings only", () => {
    expect(parsePlanNotes("## 3\n### Acceptance Criteria\nSigned off\n### Budget\n10k\n## 4\n### Risk\n\n")).toEqual({
      3: { description: "", output: "", acceptance: "Signed off", risk: "" },
    });
  });
  it("drops notes of rows that are gone and writes fields in order", () => {
    const n = { 1: { description: " d ", output: "", acceptance: "", risk: "r" }, 9: { description: "x", output: "", acceptance: "", risk: "" } };
    expect(writePlanNotes(n, [1])).toBe("## 1\n\n### Description\nd\n\n### Risk\nr");
  });
});

describe("writing one row's edit", () => {
  const NOTE_ROWS = "# P\n\n| # | Task | Start | Days | % | Resource | Notes |\n|---|---|---|---|---|---|---|\n| 1 | Build | | 3 | | Ann | |\n| 2 | Ship | | x | | | |\n\n" +
    block("start: 2026-01-05") + "\n\nTail\n";
  it.each<[string, number, Partial<PlanTask>, boolean]>([
    ["a name", 0, { name: "Build it" }, true],
    ["a resource read back trimmed", 0, { resource: " Bo " }, true],
    ["a name that widens its column", 0, { name: "Build everything" }, true],
    ["a row that had a warning", 1, { name: "Go" }, true],
  ])("%s comes with the plan a reader finds in the text", (_n, index, change, canonical) => {
    // The first write lays the table out; the edits after it touch one line.
    const first = read(NOTE_ROWS);
    const note = canonical ? writePlanDocument(NOTE_ROWS, first, first.tasks, first.config, first.details) : NOTE_ROWS;
    const doc = read(note);
    const tasks = doc.tasks.map((t, i) => (i === index ? { ...t, ...change } : t));
    const out = writePlanRowEdit(note, doc, tasks);
    expect(out.text).toBe(writePlanDocument(note, doc, tasks, doc.config, doc.details));
    if (out.doc) expect(out.doc).toEqual(read(out.text));
  });

  it("follows a run of keystrokes, each giving the text and the plan of a full write and read", () => {
    let note = NOTE_ROWS;
    let doc = read(note);
    const steps: [number, Partial<PlanTask>][] = [
      [0, { days: 12 }], [0, { days: 1 }], [0, { name: "B" }], [1, { resource: "Ann Lee" }], [1, { resource: " Ann " }],
      [0, { percent: 100 }], [1, { notes: "a|b" }], [0, { name: "Build the whole thing" }], [1, { days: null }], [0, { resource: null }],
    ];
    for (const [index, change] of steps) {
      const tasks = doc.tasks.map((t, i) => (i === index ? { ...t, ...change } : t));
      const out = writePlanRowEdit(note, doc, tasks);
      expect(out.text).toBe(writePlanDocument(note, doc, tasks, doc.config, doc.details));
      if (out.doc) expect(out.doc).toEqual(read(out.text));
      note = out.text;
      doc = out.doc ?? read(note);
    }
  });

  it("gives the plan for a plain cell edit of a laid-out table", () => {
    const first = read(NOTE_ROWS);
    const note = writePlanDocument(NOTE_ROWS, first, first.tasks, first.config, first.details);
    const doc = read(note);
    const out = writePlanRowEdit(note, doc, doc.tasks.map((t, i) => (i === 0 ? { ...t, name: "Built" } : t)));
    expect(out.doc).not.toBeNull();
    expect(out.doc!.tasks[0].name).toBe("Built");
  });
});
