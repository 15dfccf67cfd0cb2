// The workbook's time axis: one sheet column per day, week or month, with what its header and borders need.
import { dayNumber, dayToIso, MONTH_NAMES, weekdayOfDay } from "../dates";
import type { PlanZoom } from "../types";

export interface TimelineColumn {
  start: number;
  end: number;
  group: string;
  tick: string;
  weekend: boolean;
  holiday: boolean;
  today: boolean;
  monthStart: boolean;
}

const DAY_SPAN_LIMIT = 120;
const WEEK_SPAN_LIMIT = 840;
const MAX_MONTHS = 600;
const MARGINS: Record<PlanZoom, { before: number; after: number }> = {
  day: { before: 3, after: 30 },
  week: { before: 7, after: 35 },
  month: { before: 14, after: 62 },
};

/** Long plans drop to a coarser zoom so the sheet stays a few hundred columns wide. */
export function workbookZoom(wanted: PlanZoom, spanDays: number): PlanZoom {
  let zoom = wanted;
  if (zoom === "day" && spanDays > DAY_SPAN_LIMIT) zoom = "week";
  if (zoom !== "month" && spanDays > WEEK_SPAN_LIMIT) zoom = "month";
  return zoom;
}

const monthLabel = (day: number) => {
  const iso = dayToIso(day);
  return MONTH_NAMES[Number(iso.slice(5, 7)) - 1] + " " + iso.slice(0, 4);
};

export function timelineColumns(
  span: { first: number; last: number },
  zoom: PlanZoom,
  today: string,
  isWorkday: (iso: string) => boolean,
  holidays: ReadonlySet<string>,
): TimelineColumn[] {
  const first = span.first - MARGINS[zoom].before;
  const last = span.last + MARGINS[zoom].after;
  const now = dayNumber(today);
  const cols: Omit<TimelineColumn, "monthStart">[] = [];
  if (zoom === "day") {
    for (let d = first; d <= last; d++) {
      const iso = dayToIso(d);
      cols.push({
        start: d,
        end: d,
        group: monthLabel(d),
        tick: String(Number(iso.slice(8, 10))),
        weekend: !isWorkday(iso),
        holiday: holidays.has(iso),
        today: d === now,
      });
    }
  } else if (zoom === "week") {
    for (let d = first - ((weekdayOfDay(first) + 6) % 7); d <= last; d += 7) {
      cols.push({
        start: d,
        end: d + 6,
        group: monthLabel(d),
        tick: String(Number(dayToIso(d).slice(8, 10))),
        weekend: false,
        holiday: false,
        today: now >= d && now <= d + 6,
      });
    }
  } else {
    const iso = dayToIso(first);
    let year = Number(iso.slice(0, 4));
    let month = Number(iso.slice(5, 7));
    for (let i = 0; i < MAX_MONTHS; i++) {
      const start = Date.UTC(year, month - 1, 1) / 86400000;
      const end = Date.UTC(year, month, 1) / 86400000 - 1;
      cols.push({
        start,
        end,
        group: String(year),
        tick: MONTH_NAMES[month - 1],
        weekend: false,
        holiday: false,
        today: now >= start && now <= end,
      });
      if (end >= last) break;
      month++;
      if (month > 12) {
        month = 1;
        year++;
      }
    }
  }
  return cols.map((c, i) => ({
    ...c,
    monthStart: i > 0 && dayToIso(c.start).slice(0, 7) !== dayToIso(cols[i - 1].start).slice(0, 7),
  }));
}
