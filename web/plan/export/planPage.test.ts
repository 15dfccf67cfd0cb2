// @vitest-environment jsdom
// The exported page's own script, run on the page it is exported with.
import { describe, expect, it } from "vitest";
import { buildPlanHtml } from "./html";
import { renderPlanPage } from "./planPage";

const TODAY = "2026-01-05";

/** A plan of `count` one-after-another tasks; `longDays` makes the last one that long. */
function bigPlan(count: number, longDays = 0): string {
  const rows = Array.from({ length: count }, (_, i) => `| ${i + 1} | Task ${i + 1} | 2026-01-05 | ${i === count - 1 && longDays ? longDays : 2} | 0 | Person ${i % 2500} | | |`);
  const deps = Array.from({ length: Math.min(count - 1, 200) }, (_, i) => `${i + 2}: [{ on: ${i + 1}, type: FS }]`).join(", ");
  return [
    "| # | Task | Start | Days | % | Resource | Notes | Risk |",
    "| --- | --- | --- | --- | --- | --- | --- | --- |",
    ...rows,
    "",
    "```zudoze-plan",
    "version: 1",
    "start: 2026-01-05",
    "workdays: [mon, tue, wed, thu, fri]",
    `deps: { ${deps} }`,
    "view: { zoom: day }",
    "```",
    "",
  ].join("\n");
}

/** Loads the exported page's markup into this document and runs its script on it. */
function open(note: string, options: Parameters<typeof buildPlanHtml>[3] = {}) {
  const page = buildPlanHtml(note, "Big", TODAY, options)!;
  const data = JSON.parse(/window\.__PLAN__ = (.*);\n/.exec(page)![1]);
  document.body.innerHTML = /<body>([\s\S]*)<script>/.exec(page)![1];
  renderPlanPage(data, document);
  return data;
}

const frame = () => new Promise((r) => requestAnimationFrame(() => r(null)));

describe("a large exported plan", () => {
  it.each([[999, 3], [1200, 4], [5000, 4]])("gives ids up to %i room for %i digits", (count, digits) => {
    open(bigPlan(count));
    const widths = [...document.querySelectorAll<HTMLElement>(".plan-row-num, .plan-th-id")].map((e) => parseFloat(e.style.width));
    expect(widths.length).toBeGreaterThan(1);
    // 12px digits (about 7px each) after the cell's 6px padding on both sides.
    for (const w of widths) expect(w).toBeGreaterThanOrEqual(12 + 7 * digits + 4);
  });

  it.each(["tasks", "resources"] as const)("draws only the rows in view, and the rows scrolled to (%s)", async (mode) => {
    open(bigPlan(5000), { mode });
    const rowSelector = mode === "tasks" ? ".plan-trow" : ".plan-rsrc-row";
    const drawn = () => [...document.querySelectorAll(rowSelector)].map((r) => Number(r.getAttribute("data-row")));
    expect(drawn().length).toBeGreaterThan(20);
    expect(drawn().length).toBeLessThan(120);
    expect(document.querySelectorAll(".plan-bar").length).toBeLessThan(120);
    // The panes still scroll over every row.
    const body = document.querySelector(".plan-gantt-body")!;
    expect(Number(body.getAttribute("height"))).toBeGreaterThanOrEqual(5000 * 32);

    const pane = document.getElementById("paneGantt")!;
    pane.scrollTop = 3000 * 32;
    pane.dispatchEvent(new Event("scroll"));
    await frame();
    const rows = drawn().map(Math.abs);
    expect(rows.length).toBeLessThan(120);
    expect(Math.min(...rows)).toBeGreaterThan(2900);
    expect(Math.max(...rows)).toBeLessThan(3200);
  });

  it("bounds the chart when a task runs for hundreds of years", () => {
    open(bigPlan(3, 999_999));
    const width = Number(document.querySelector(".plan-gantt-body")!.getAttribute("width"));
    expect(width).toBeLessThanOrEqual((3660 + 3 + 10) * 30);
    expect(document.querySelectorAll(".plan-bar").length).toBe(3);
  });

  it("keeps links whose rows are in view", () => {
    open(bigPlan(400));
    const links = document.querySelectorAll(".plan-dep-link").length;
    expect(links).toBeGreaterThan(10);
    expect(links).toBeLessThan(120);
  });
});
