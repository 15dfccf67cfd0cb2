import { afterEach, describe, expect, it } from "vitest";
import { setSettingsStorageForTests } from "../common/settings";
import {
  applyHolidayProfile,
  defaultHolidayProfile,
  deleteHolidayProfile,
  holidayTextStatus,
  listHolidayProfiles,
  matchHolidayProfile,
  parseHolidayText,
  PROFILES_KEY,
  saveHolidayProfile,
  setDefaultProfileId,
} from "./holidays";

/** A settings store of its own for each test, holding `initial`. */
function memory(initial: Record<string, string> = {}) {
  const m = new Map(Object.entries(initial));
  setSettingsStorageForTests({
    getItem: (k) => m.get(k) ?? null,
    setItem: (k, v) => void m.set(k, v),
    removeItem: (k) => void m.delete(k),
  });
}

describe("holiday text", () => {
  it.each<[string, string, string[], string]>([
    ["a named range", "2026-04-13..2026-04-15, Songkran", ["2026-04-13 Songkran", "2026-04-14 Songkran", "2026-04-15 Songkran"], "3 days."],
    ["a single date named Holiday", "2026-5-1", ["2026-05-01 Holiday"], "1 day."],
    ["a year and a day", "2026-01-01..2027-01-01 x", [], ""],
    ["longer than a year", "2026-01-01..2027-01-02", [], "0 days. A range is longer than a year on line 1."],
    ["backwards ranges, impossible days and words", "2026-02-05..2026-02-01\n\n1 May\n2026-02-30", [], "0 days. Could not read lines 1, 3, 4."],
  ])("%s", (_n, text, days, status) => {
    const read = parseHolidayText(text);
    if (days.length) expect(read.holidays.map((h) => h.date + " " + h.name)).toEqual(days);
    if (status) expect(holidayTextStatus(read).text).toBe(status);
    if (_n === "a year and a day") expect(read.holidays).toHaveLength(366);
  });
});

describe("holiday sets", () => {
  afterEach(() => setSettingsStorageForTests(undefined));

  it("corrupt storage leaves the built-in sets", () => {
    for (const bad of ["not json", "{}", '[1, {"name": "x"}]']) {
      memory({ [PROFILES_KEY]: bad });
      expect(listHolidayProfiles().map((p) => p.id)).toEqual(["th-bot-2569", "weekends-only", "none-7day"]);
    }
  });

  it("saving moves an edited set to the end, deleting the default clears it", () => {
    memory();
    const a = { id: "custom-1", name: "A", builtin: false, workdays: [1], holidays: [] };
    saveHolidayProfile(a);
    saveHolidayProfile({ ...a, id: "custom-2", name: "B" });
    saveHolidayProfile({ ...a, name: "A2" });
    expect(listHolidayProfiles().slice(3).map((p) => p.name)).toEqual(["B", "A2"]);
    setDefaultProfileId("custom-1");
    expect(defaultHolidayProfile()?.name).toBe("A2");
    deleteHolidayProfile("custom-1");
    expect(defaultHolidayProfile()).toBeNull();
  });

  it.each<[string, number[], string[], string | null]>([
    ["Monday to Friday without holidays", [5, 4, 3, 2, 1], [], "weekends-only"],
    ["seven days", [0, 1, 2, 3, 4, 5, 6], [], "none-7day"],
    ["one holiday off the set", [1, 2, 3, 4, 5], ["2026-01-01"], null],
  ])("matches %s", (_n, workdays, holidays, id) => {
    memory();
    expect(matchHolidayProfile({ workdays, holidays })).toBe(id);
  });

  it("applying a set copies its days", () => {
    memory();
    const th = listHolidayProfiles()[0];
    const c = applyHolidayProfile({ workdays: [1], holidays: ["x"] }, th);
    expect([c.workdays, c.holidays.length, matchHolidayProfile(c)]).toEqual([[1, 2, 3, 4, 5], 19, "th-bot-2569"]);
  });
});
