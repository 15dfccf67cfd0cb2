// The plan as one standalone, read-only HTML page: task table (or resource list) and Gantt chart, with the
// drawing script and styles inside, so it opens in any browser without other files.
import planCss from "../../styles/plan.css?raw";
import { escapeHtml } from "../../common/html";
import { HIGHLIGHT_COLOURS } from "../layout";
import type { PlanZoom } from "../types";
import { planPageData } from "./htmlData";
import { readScheduledPlan, type PlanExportMode } from "./planData";
import { renderPlanPage } from "./planPage";

/** JSON that cannot end the script element it sits in. */
export function scriptJson(value: unknown): string {
  return JSON.stringify(value).replace(/</g, "\\u003c").replace(/\u2028/g, "\\u2028").replace(/\u2029/g, "\\u2029");
}

const PAGE_CSS = `
:root { --surface: #fffdf8; --surface-strong: #ece7dc; --text: #24211c; --muted: #746d61; --border: #ded6c8;
  --accent: #28666e; --accent-strong: #194f57; --accent-soft: #d8ecec; --bg: var(--surface); --tab-hover: rgba(0,0,0,.05);
  --font-ui: system-ui, -apple-system, "Segoe UI", Roboto, "Noto Sans", sans-serif; }
html, body { height: 100%; margin: 0; }
body { display: flex; flex-direction: column; background: var(--surface); color: var(--text); font-family: var(--font-ui); font-size: 13px; }
.plan-bar-export-head { display: flex; align-items: center; gap: 8px; padding: 8px 12px; border-bottom: 1px solid var(--border); background: var(--surface); flex-wrap: wrap; }
.plan-bar-export-head h1 { font-size: 15px; margin: 0 8px 0 0; }
.toolgroup { display: inline-flex; gap: 2px; }
.toolgroup button, .btn { height: 28px; padding: 0 10px; font: inherit; font-size: 12.5px; border: 1px solid var(--border); border-radius: 6px; background: var(--surface); color: var(--text); cursor: pointer; }
.toolgroup button.active { background: var(--accent-soft); border-color: var(--accent); color: var(--accent-strong); }
.spacer { flex: 1; }
.legend { display: inline-flex; align-items: center; gap: 10px; color: var(--muted); font-size: 12px; }
.swatch { display: inline-block; width: 14px; height: 10px; border-radius: 3px; border: 1px solid; vertical-align: middle; margin-right: 4px; }
.view { flex: 1; display: flex; min-height: 0; }
.plan-pane-task { overflow: auto; flex: none; }
.plan-pane-chart { overflow: auto; flex: 1; min-width: 0; }
.plan-gantt-header { background: var(--surface); }
.plan-weekend { fill: rgba(128,128,128,0.10); }
.plan-holiday { fill: rgba(226,80,74,0.13); }
.plan-bar, .plan-milestone, .plan-summary { cursor: pointer; }
.plan-trow:hover, .plan-rsrc-row:hover { background-image: linear-gradient(rgba(0,0,0,.025), rgba(0,0,0,.025)); }
.plan-name-cell { overflow: hidden; text-overflow: ellipsis; white-space: nowrap; flex: 1; min-width: 0; }
.plan-chevron { cursor: pointer; }
.plan-rsrc-parent { white-space: pre; }
`;

/** Highlighted rows take the soft colours of the plan view, one rule per colour key. */
const HIGHLIGHT_CSS = HIGHLIGHT_COLOURS.map((c) => `.plan-trow.hl-${c.key} { background: ${c.soft}; }`).join("\n");

export interface PlanHtmlOptions {
  mode?: PlanExportMode;
  columns?: readonly string[] | null;
  zoom?: PlanZoom | null;
}

/** The page's text, or null when the note holds no readable plan. */
export function buildPlanHtml(text: string, baseName: string, today: string, options: PlanHtmlOptions = {}): string | null {
  const plan = readScheduledPlan(text, today);
  if (!plan) return null;
  const data = planPageData(plan, baseName, options);
  const name = escapeHtml(baseName);
  const zoomButton = (z: PlanZoom, label: string) =>
    `<button type="button" data-zoom="${z}"${data.zoom === z ? ' class="active"' : ""}>${label}</button>`;
  const swatch = (label: string, fill: string, border: string) =>
    `<span><span class="swatch" style="background:${fill};border-color:${border}"></span>${label}</span>`;
  return [
    "<!doctype html>",
    '<html lang="th">',
    "<head>",
    '<meta charset="utf-8">',
    '<meta name="viewport" content="width=device-width, initial-scale=1">',
    `<title>${name}: Plan</title>`,
    `<style>${planCss}\n${PAGE_CSS}\n${HIGHLIGHT_CSS}</style>`,
    "</head>",
    "<body>",
    '<div class="plan-bar-export-head">',
    `<h1>${name}</h1>`,
    `<div class="toolgroup" role="group" aria-label="Zoom">${zoomButton("day", "Day")}${zoomButton("week", "Week")}${zoomButton("month", "Month")}</div>`,
    '<button type="button" id="btnToday" class="btn">Today</button>',
    '<span class="spacer"></span>',
    '<span class="legend">',
    swatch("Task", "#e6f1fb", "#185fa5"),
    swatch("Should have started", "#fbeccf", "#f59e0b"),
    swatch("Overdue", "#fbe3e1", "#ef4444"),
    `<span>${data.mode === "resources" ? "Resource view" : "Tasks view"} · read-only · ${escapeHtml(data.today)}</span>`,
    "</span>",
    "</div>",
    '<div class="view" id="view">',
    `<div class="plan-pane-task" id="paneTask" style="width:${Number(data.taskW) || 480}px"><div id="leftInner"></div></div>`,
    '<div class="plan-divider" title="Drag to resize"></div>',
    '<div class="plan-pane-chart" id="paneGantt"><div class="plan-gantt" id="ganttWrap"></div></div>',
    "</div>",
    "<script>",
    `window.__PLAN__ = ${scriptJson(data)};`,
    `(${renderPlanPage.toString()})(window.__PLAN__, document);`,
    "</script>",
    "</body>",
    "</html>",
    "",
  ].join("\n");
}
