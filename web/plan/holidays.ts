// Holiday sets: three built in, more made by the user and kept in the settings store. A plan copies a
// set's days when it takes one, so later changes to the set never reach existing plans.
import { getSetting, removeRaw, SETTINGS_PREFIX, setSetting } from "../common/settings";
import { dayNumber, dayToIso, isValidIsoDate } from "./dates";
import type { PlanConfig } from "./types";

export interface HolidayEntry {
  date: string;
  name: string;
}

export interface HolidayProfile {
  id: string;
  name: string;
  builtin: boolean;
  workdays: number[];
  holidays: HolidayEntry[];
}

const PROFILES_SETTING = "plan.holidayProfiles";
const DEFAULT_PROFILE_SETTING = "plan.defaultProfileId";
/** The stored key of the user's sets, prefix included. */
export const PROFILES_KEY = SETTINGS_PREFIX + PROFILES_SETTING;

const MON_FRI = [1, 2, 3, 4, 5];

const TH_2026: [string, string][] = [
  ["2026-01-01", "วันขึ้นปีใหม่"],
  ["2026-01-02", "หยุดพิเศษ (มติ ครม.)"],
  ["2026-03-03", "มาฆบูชา"],
  ["2026-04-06", "วันจักรี"],
  ["2026-04-13", "สงกรานต์"],
  ["2026-04-14", "สงกรานต์"],
  ["2026-04-15", "สงกรานต์"],
  ["2026-05-01", "วันแรงงาน"],
  ["2026-05-04", "ฉัตรมงคล"],
  ["2026-06-01", "ชดเชยวิสาขบูชา"],
  ["2026-06-03", "วันเฉลิมฯ สมเด็จพระราชินี"],
  ["2026-07-28", "วันเฉลิมฯ ร.10"],
  ["2026-07-29", "อาสาฬหบูชา"],
  ["2026-08-12", "วันแม่แห่งชาติ"],
  ["2026-10-13", "วันนวมินทรมหาราช"],
  ["2026-10-23", "ปิยมหาราช"],
  ["2026-12-07", "ชดเชยวันพ่อแห่งชาติ"],
  ["2026-12-10", "วันรัฐธรรมนูญ"],
  ["2026-12-31", "วันสิ้นปี"],
];

export const BUILTIN_PROFILES: readonly HolidayProfile[] = [
  {
    id: "th-bot-2569",
    name: "Thailand (Bank of Thailand 2026)",
    builtin: true,
    workdays: MON_FRI,
    holidays: TH_2026.map(([date, name]) => ({ date, name })),
  },
  { id: "weekends-only", name: "Weekends off", builtin: true, workdays: MON_FRI, holidays: [] },
  { id: "none-7day", name: "No holidays (7-day week)", builtin: true, workdays: [0, 1, 2, 3, 4, 5, 6], holidays: [] },
];

function readStored(): HolidayProfile[] {
  let parsed: unknown;
  try {
    parsed = JSON.parse(getSetting(PROFILES_SETTING, ""));
  } catch {
    return [];
  }
  if (!Array.isArray(parsed)) return [];
  return parsed
    .filter((p): p is Record<string, unknown> => typeof p === "object" && p !== null && typeof p.id === "string")
    .map((p) => ({
      id: p.id as string,
      name: typeof p.name === "string" ? p.name : "",
      builtin: false,
      workdays: Array.isArray(p.workdays) ? p.workdays.filter((d): d is number => Number.isInteger(d) && d >= 0 && d <= 6) : [],
      holidays: Array.isArray(p.holidays)
        ? p.holidays
            .filter((h): h is HolidayEntry => typeof h?.date === "string")
            .map((h) => ({ date: h.date, name: typeof h.name === "string" ? h.name : "" }))
        : [],
    }));
}

// A full or refused storage loses only this change; the plans themselves keep their dates.
const writeStored = (list: HolidayProfile[]) => setSetting(PROFILES_SETTING, JSON.stringify(list));

export function listHolidayProfiles(): HolidayProfile[] {
  return [...BUILTIN_PROFILES, ...readStored()];
}

export function findHolidayProfile(id: string | null | undefined): HolidayProfile | null {
  if (!id) return null;
  return listHolidayProfiles().find((p) => p.id === id) ?? null;
}

export function saveHolidayProfile(profile: HolidayProfile): void {
  const list = readStored().filter((p) => p.id !== profile.id);
  list.push({ ...profile, builtin: false });
  writeStored(list);
}

export function deleteHolidayProfile(id: string): void {
  writeStored(readStored().filter((p) => p.id !== id));
  if (getDefaultProfileId() === id) setDefaultProfileId("");
}

export function getDefaultProfileId(): string | null {
  return getSetting(DEFAULT_PROFILE_SETTING, "") || null;
}

export function setDefaultProfileId(id: string): void {
  if (id) setSetting(DEFAULT_PROFILE_SETTING, id);
  else removeRaw(SETTINGS_PREFIX + DEFAULT_PROFILE_SETTING);
}

export function defaultHolidayProfile(): HolidayProfile | null {
  return findHolidayProfile(getDefaultProfileId());
}

export function newProfileId(now = Date.now()): string {
  return "custom-" + now;
}

const sameList = <T>(a: T[], b: T[]) => a.length === b.length && a.every((x, i) => x === b[i]);

export function matchHolidayProfile(config: Pick<PlanConfig, "workdays" | "holidays">): string | null {
  const days = [...config.workdays].sort((a, b) => a - b);
  const dates = [...config.holidays].sort();
  for (const p of listHolidayProfiles()) {
    const pd = [...p.workdays].sort((a, b) => a - b);
    const ph = p.holidays.map((h) => h.date).sort();
    if (sameList(pd, days) && sameList(ph, dates)) return p.id;
  }
  return null;
}

export function applyHolidayProfile<C extends Pick<PlanConfig, "workdays" | "holidays">>(config: C, profile: HolidayProfile): C {
  return { ...config, workdays: [...profile.workdays], holidays: profile.holidays.map((h) => h.date) };
}

// Holidays as the text of the set editor: "date, name" or "date..date, name", one a line.

export function formatHolidayText(holidays: readonly HolidayEntry[]): string {
  return holidays.map((h) => h.date + ", " + h.name).join("\n");
}

export interface HolidayTextRead {
  holidays: HolidayEntry[];
  unreadable: number[];
  tooLong: number[];
}

const DATE = "(\\d{4})-(\\d{1,2})-(\\d{1,2})";
const NAME = "(?:[,\\s]\\s*(.*))?";
const RANGE_LINE = new RegExp("^" + DATE + "\\s*\\.\\.\\s*" + DATE + NAME + "$");
const DATE_LINE = new RegExp("^" + DATE + NAME + "$");

/** A real calendar day only: 30 February is refused here, where the user types it. */
function readDate(y: string, m: string, d: string): string | null {
  const iso = `${y}-${m.padStart(2, "0")}-${d.padStart(2, "0")}`;
  return isValidIsoDate(iso) ? iso : null;
}

export function parseHolidayText(text: string): HolidayTextRead {
  const out: HolidayTextRead = { holidays: [], unreadable: [], tooLong: [] };
  text.split("\n").forEach((raw, i) => {
    const line = raw.trim();
    const n = i + 1;
    if (line === "") return;
    const range = RANGE_LINE.exec(line);
    if (range) {
      const a = readDate(range[1], range[2], range[3]);
      const b = readDate(range[4], range[5], range[6]);
      if (!a || !b || dayNumber(b) < dayNumber(a)) return void out.unreadable.push(n);
      if (dayNumber(b) - dayNumber(a) + 1 > 366) return void out.tooLong.push(n);
      const name = range[7]?.trim() || "Holiday";
      for (let d = dayNumber(a); d <= dayNumber(b); d++) out.holidays.push({ date: dayToIso(d), name });
      return;
    }
    const single = DATE_LINE.exec(line);
    const date = single ? readDate(single[1], single[2], single[3]) : null;
    if (!single || !date) return void out.unreadable.push(n);
    out.holidays.push({ date, name: single[4]?.trim() || "Holiday" });
  });
  return out;
}

export function holidayTextStatus(read: HolidayTextRead): { text: string; warn: boolean } {
  const count = read.holidays.length;
  let text = count + (count === 1 ? " day" : " days") + ".";
  if (read.unreadable.length > 0) {
    text += " Could not read line" + (read.unreadable.length > 1 ? "s" : "") + " " + read.unreadable.join(", ") + ".";
  }
  if (read.tooLong.length > 0) {
    text += " A range is longer than a year on line" + (read.tooLong.length > 1 ? "s" : "") + " " + read.tooLong.join(", ") + ".";
  }
  return { text, warn: read.unreadable.length > 0 || read.tooLong.length > 0 };
}
