// The settings block of a plan note: lenient "key: value" lines in, a fixed layout out.
import { isRecord, parseLenientValue, toIntOrNull, type LenientValue } from "./lenient";
import { defaultPlanConfig, idKeys, PLAN_FORMAT_VERSION, type DependencyType, type PlanConfig, type PlanDependency, type PlanViewSettings } from "./types";

export const WEEKDAY_KEYS = ["sun", "mon", "tue", "wed", "thu", "fri", "sat"];

const LINE = /^([A-Za-z][A-Za-z0-9_]*):\s*(.*)$/;

function text(v: LenientValue): string {
  if (v === null) return "";
  if (typeof v === "object") return JSON.stringify(v);
  return String(v);
}

/**
 * A weekday entry: a name ("mon", "Monday") or a number. Numbers read as weekday numbers, 0 for Sunday
 * to 6, with 7 also Sunday, so a list written by hand as [1, 2, 3, 4, 5] still means Monday to Friday.
 */
function weekdayOfEntry(v: LenientValue): number | null {
  const t = text(v).trim();
  if (/^\d+$/.test(t)) {
    const n = Number(t);
    return n >= 0 && n <= 7 ? n % 7 : null;
  }
  const i = WEEKDAY_KEYS.indexOf(t.slice(0, 3).toLowerCase());
  return i < 0 ? null : i;
}

function readWorkdays(list: LenientValue[], previous: number[], warnings: string[]): number[] {
  const out: number[] = [];
  const unknown: string[] = [];
  for (const entry of list) {
    const d = weekdayOfEntry(entry);
    if (d === null) unknown.push(text(entry));
    else out.push(d);
  }
  if (unknown.length > 0) {
    warnings.push("Working days not understood and left out: " + unknown.map((u) => `"${u}"`).join(", "));
  }
  if (out.length === 0 && list.length > 0) {
    // A list of nothing but unreadable entries is a typing slip, not a plan without working days.
    warnings.push("No working day could be read from workdays, so the previous working days are kept");
    return previous;
  }
  return out;
}

function readView(v: { [key: string]: LenientValue }, view: PlanViewSettings): PlanViewSettings {
  const out: PlanViewSettings = { zoom: view.zoom, critical: false };
  if (v.zoom === "day" || v.zoom === "week" || v.zoom === "month") out.zoom = v.zoom;
  out.critical = v.critical === true;
  if (isRecord(v.cols)) {
    const cols: Record<string, number> = {};
    for (const [k, w] of Object.entries(v.cols)) {
      const n = toIntOrNull(w);
      if (n !== null) cols[k] = n;
    }
    if (Object.keys(cols).length > 0) out.cols = cols;
  }
  if (Array.isArray(v.colOrder)) out.colOrder = v.colOrder.map(text);
  if (Array.isArray(v.hidden)) out.hidden = v.hidden.map(text);
  const taskW = toIntOrNull(v.taskW);
  if (taskW !== null) out.taskW = taskW;
  // Flags are stored only when they differ from their defaults (links and pct on, res off).
  if (v.links === false) out.links = false;
  if (v.pct === false) out.pct = false;
  if (v.res === true) out.res = true;
  if (Array.isArray(v.collapsed)) out.collapsed = v.collapsed.map(toIntOrNull).filter((n): n is number => n !== null);
  if (isRecord(v.colors)) {
    const colors: Record<number, string> = {};
    for (const [k, c] of Object.entries(v.colors)) {
      const id = toIntOrNull(k);
      if (id !== null && typeof c === "string" && c !== "") colors[id] = c;
    }
    if (Object.keys(colors).length > 0) out.colors = colors;
  }
  return out;
}

function readDependency(v: LenientValue): PlanDependency | null {
  if (!isRecord(v)) return null;
  const on = toIntOrNull(v.on);
  if (on === null) return null;
  const type: DependencyType = v.type === "SS" || v.type === "FF" || v.type === "SF" ? v.type : "FS";
  return { on, type, lag: toIntOrNull(v.lag) ?? 0 };
}

export function readPlanBlock(body: string, warnings: string[]): PlanConfig {
  const config = defaultPlanConfig();
  for (const raw of body.split("\n")) {
    const hash = raw.indexOf("#");
    const m = LINE.exec((hash < 0 ? raw : raw.slice(0, hash)).trim());
    if (!m) continue;
    const key = m[1];
    const v = parseLenientValue(m[2]);
    switch (key) {
      case "version": {
        const n = toIntOrNull(v);
        if (n !== null && n > 0) config.version = n;
        break;
      }
      case "start":
        if (typeof v === "string") config.start = v;
        break;
      case "workdays":
        if (Array.isArray(v)) config.workdays = readWorkdays(v, config.workdays, warnings);
        break;
      case "holidays":
        if (Array.isArray(v)) config.holidays = v.map(text);
        break;
      case "dateFormat":
        if (v === "dmy" || v === "iso") config.dateFormat = v;
        break;
      case "view":
        if (isRecord(v)) config.view = readView(v, config.view);
        break;
      case "tree":
        if (isRecord(v)) {
          for (const [k, kids] of Object.entries(v)) {
            const id = toIntOrNull(k);
            if (id === null || !Array.isArray(kids)) continue;
            config.tree[id] = kids.map(toIntOrNull).filter((n): n is number => n !== null);
          }
        }
        break;
      case "deps":
        if (isRecord(v)) {
          for (const [k, list] of Object.entries(v)) {
            const id = toIntOrNull(k);
            if (id === null || !Array.isArray(list)) continue;
            config.deps[id] = list.map(readDependency).filter((d): d is PlanDependency => d !== null);
          }
        }
        break;
    }
  }
  if (config.start === "") warnings.push("No start date in the plan block, so today is used");
  return config;
}

export function writePlanBlock(config: PlanConfig): string {
  const v = config.view;
  const lines = [
    "version: " + PLAN_FORMAT_VERSION,
    "start: " + config.start,
    "workdays: [" + config.workdays.map((d) => WEEKDAY_KEYS[d]).filter(Boolean).join(", ") + "]",
    "holidays: [" + config.holidays.join(", ") + "]",
  ];
  let view = "view: { zoom: " + v.zoom + ", critical: " + (v.critical ? "true" : "false");
  const cols = Object.entries(v.cols ?? {});
  if (cols.length > 0) view += ", cols: { " + cols.map(([k, w]) => k + ": " + Math.round(w)).join(", ") + " }";
  if (v.colOrder?.length) view += ", colOrder: [" + v.colOrder.join(", ") + "]";
  if (v.hidden?.length) view += ", hidden: [" + v.hidden.join(", ") + "]";
  if (v.taskW) view += ", taskW: " + Math.round(v.taskW);
  if (v.links === false) view += ", links: false";
  if (v.pct === false) view += ", pct: false";
  if (v.res === true) view += ", res: true";
  if (v.collapsed?.length) view += ", collapsed: [" + v.collapsed.join(", ") + "]";
  const colors = v.colors ? idKeys(v.colors).map((id) => id + ": " + v.colors![id]) : [];
  if (colors.length > 0) view += ", colors: { " + colors.join(", ") + " }";
  lines.push(view + " }");
  const tree = idKeys(config.tree).filter((p) => config.tree[p]?.length);
  if (tree.length > 0) lines.push("tree: { " + tree.map((p) => p + ": [" + config.tree[p].join(", ") + "]").join(", ") + " }");
  const deps = idKeys(config.deps).filter((id) => config.deps[id]?.length);
  if (deps.length > 0) {
    const one = (d: PlanDependency) => "{ on: " + d.on + ", type: " + d.type + ", lag: " + d.lag + " }";
    lines.push("deps: { " + deps.map((id) => id + ": [" + config.deps[id].map(one).join(", ") + "]").join(", ") + " }");
  }
  if (config.dateFormat === "dmy") lines.push("dateFormat: dmy");
  return lines.join("\n");
}
