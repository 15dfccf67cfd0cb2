// Calendar arithmetic on whole UTC days. Day 0 is 1970-01-01, a Thursday.

const MS_PER_DAY = 86_400_000;
const ISO_SHAPE = /^(-?\d+)-(\d+)-(\d+)$/;

/**
 * The day number of a "year-month-day" text; out-of-range parts carry over as the calendar does.
 * Text of another shape gives NaN, which every caller must treat as "no date".
 */
export function dayNumber(iso: string): number {
  const known = numberCache.get(iso);
  if (known !== undefined) return known;
  const n = computeDayNumber(iso);
  remember(numberCache, iso, n);
  return n;
}

// A schedule converts the same few hundred dates back and forth many thousand times; both directions
// are pure, so small caches save most of the work on large plans.
const CACHE_LIMIT = 20_000;
const numberCache = new Map<string, number>();
const isoCache = new Map<number, string>();

function remember<K, V>(cache: Map<K, V>, key: K, value: V) {
  if (cache.size >= CACHE_LIMIT) cache.clear();
  cache.set(key, value);
}

function computeDayNumber(iso: string): number {
  const m = ISO_SHAPE.exec(typeof iso === "string" ? iso.trim() : "");
  if (!m) return NaN;
  const d = new Date(0);
  // setUTCFullYear keeps years 0..99 literal, where Date.UTC would read them as 19xx.
  d.setUTCFullYear(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  const ms = d.getTime();
  return Number.isFinite(ms) ? Math.round(ms / MS_PER_DAY) : NaN;
}

function pad(n: number, width: number): string {
  return String(n).padStart(width, "0");
}

/** The calendar date of a day number; "" when the number is not a representable day. */
export function dayToIso(day: number): string {
  const known = isoCache.get(day);
  if (known !== undefined) return known;
  const iso = computeDayToIso(day);
  remember(isoCache, day, iso);
  return iso;
}

function computeDayToIso(day: number): string {
  if (!Number.isFinite(day)) return "";
  const d = new Date(Math.round(day) * MS_PER_DAY);
  if (!Number.isFinite(d.getTime())) return "";
  return `${pad(d.getUTCFullYear(), 4)}-${pad(d.getUTCMonth() + 1, 2)}-${pad(d.getUTCDate(), 2)}`;
}

/** True for a "YYYY-MM-DD" text that names a real calendar day (no 31 February). */
export function isValidIsoDate(text: string): boolean {
  if (!/^\d{4}-\d{2}-\d{2}$/.test(text)) return false;
  return dayToIso(dayNumber(text)) === text;
}

export function weekdayOfDay(day: number): number {
  return (((day + 4) % 7) + 7) % 7;
}

export function weekdayOf(iso: string): number {
  return weekdayOfDay(dayNumber(iso));
}

export function todayIso(now: Date = new Date()): string {
  return `${pad(now.getFullYear(), 4)}-${pad(now.getMonth() + 1, 2)}-${pad(now.getDate(), 2)}`;
}

export function daysBetween(a: string, b: string): number {
  return dayNumber(b) - dayNumber(a);
}

export function addDays(iso: string, n: number): string {
  return dayToIso(dayNumber(iso) + n);
}

/** A predicate on dates; the tests made here also answer by day number, which the loops below use. */
export interface WorkdayTest {
  (iso: string): boolean;
  byDay?: (day: number) => boolean;
}

export function makeWorkdayTest(workdays: readonly number[], holidays: readonly string[]): WorkdayTest {
  const days = new Set(workdays);
  const off = new Set(holidays);
  // Holidays are matched by their exact text, so only "YYYY-MM-DD" entries can ever be days off.
  const offDays = new Set(holidays.filter((h) => dayToIso(dayNumber(h)) === h).map(dayNumber));
  const test: WorkdayTest = (iso) => days.has(weekdayOf(iso)) && !off.has(iso);
  test.byDay = (day) => days.has(weekdayOfDay(day)) && !offDays.has(day);
  return test;
}

function dayTest(isWorkday: WorkdayTest): (day: number) => boolean {
  return isWorkday.byDay ?? ((day) => isWorkday(dayToIso(day)));
}

const FIRST_WORKDAY_STEPS = 3660;
const ADD_WORKDAY_STEPS = 36600;

export function firstWorkdayFrom(iso: string, isWorkday: WorkdayTest): string {
  if (!Number.isFinite(dayNumber(iso))) return iso;
  let d = iso;
  for (let i = 0; i < FIRST_WORKDAY_STEPS && !isWorkday(d); i++) d = addDays(d, 1);
  return isWorkday(d) ? d : addDays(iso, FIRST_WORKDAY_STEPS);
}

/** Never counts the starting date: one working day after a Friday is the Monday. */
export function addWorkdays(iso: string, n: number, isWorkday: WorkdayTest): string {
  if (n === 0 || !Number.isFinite(dayNumber(iso))) return iso;
  const step = n > 0 ? 1 : -1;
  let left = Math.abs(n);
  let day = dayNumber(iso);
  const works = dayTest(isWorkday);
  for (let i = 0; i < ADD_WORKDAY_STEPS && left > 0; i++) {
    day += step;
    if (works(day)) left--;
  }
  return dayToIso(day);
}

export function countWorkdays(a: string, b: string, isWorkday: WorkdayTest): number {
  const from = dayNumber(a);
  const to = dayNumber(b);
  if (!Number.isFinite(from) || !Number.isFinite(to)) return 0;
  const works = dayTest(isWorkday);
  let n = 0;
  for (let d = from; d <= to; d++) if (works(d)) n++;
  return n;
}

/**
 * The last day of a task that starts on `start` and lasts `days` working days. The table, the chart and the
 * exports all take a task's end from here, so they never disagree.
 */
export function finishFromDuration(start: string, days: number, isWorkday: WorkdayTest): string {
  return days <= 0 ? start : addWorkdays(start, days - 1, isWorkday);
}

export const MONTH_NAMES = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
