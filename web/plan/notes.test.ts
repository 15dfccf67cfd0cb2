import { describe, expect, it } from "vitest";
import { parsePlanNotes, writePlanNotes } from "./notes";
import { emptyNotes, type TaskNotes } from "./types";

const task = (fields: Partial<TaskNotes>): TaskNotes => ({ ...emptyNotes(), ...fields });

describe("plan task details read back as typed", () => {
  it("keeps heading-like lines in a field with their task and field", () => {
    const notes = {
      2: task({
        description: "Intro\n### Output\nnot really an output\n## 7\nstray line",
        output: "The real output",
        risk: "Risk of task 2",
      }),
      7: task({ description: "Seven" }),
    };
    const back = parsePlanNotes(writePlanNotes(notes, [2, 7]));
    expect(back).toEqual(notes);
  });

  it.each([
    "### Unknown field\nkept under it",
    "## 12",
    "first\n  ### indented heading",
    "\\### already escaped by hand",
    "\\\\ two backslashes",
    "# one hash\n#hashtag\n####### seven",
    "line\n\n\nwith blank lines\n\tand a tab",
    "text\n\\",
  ])("round-trips %j", (typed) => {
    const notes = { 3: task({ acceptance: typed, output: typed }) };
    expect(parsePlanNotes(writePlanNotes(notes, [3]))).toEqual(notes);
  });

  it("reads files written before lines were escaped", () => {
    const old = "## 1\n### Description\nplain text\n  indented\n\n### Risk\nrisky\n\n## 2\n### Output\nout";
    expect(parsePlanNotes(old)).toEqual({
      1: task({ description: "plain text\n  indented", risk: "risky" }),
      2: task({ output: "out" }),
    });
  });
});
