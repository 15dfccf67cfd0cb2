import { act } from "react";
import { createRoot, type Root } from "react-dom/client";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { GanttChart } from "./GanttChart";
import { schedulePlan } from "./schedule";
import { defaultPlanConfig, type PlanConfig, type PlanTask } from "./types";

(globalThis as { IS_REACT_ACT_ENVIRONMENT?: boolean }).IS_REACT_ACT_ENVIRONMENT = true;

let container: HTMLDivElement;
let root: Root;
beforeEach(() => {
  container = document.createElement("div");
  document.body.appendChild(container);
  root = createRoot(container);
});
afterEach(() => {
  act(() => root.unmount());
  container.remove();
});

const tasks: PlanTask[] = Array.from({ length: 40 }, (_, i) => ({ id: i + 1, name: "T" + (i + 1), start: null, days: 1, percent: 0, resource: null, notes: null }));
const config: PlanConfig = {
  ...defaultPlanConfig(),
  start: "2026-01-05",
  // 1 → 2 lies above the window, 3 → 30 runs through it, 12 → 13 is inside it, 15 → 35 leaves it.
  deps: { 2: [{ on: 1, type: "FS", lag: 0 }], 30: [{ on: 3, type: "FS", lag: 0 }], 13: [{ on: 12, type: "FS", lag: 0 }], 35: [{ on: 15, type: "SS", lag: 0 }] },
};

describe("Gantt chart of a large plan", () => {
  it("draws the rows in the window and the links that cross it", () => {
    const scheduled = schedulePlan(tasks, config, "2026-01-01").tasks;
    act(() =>
      root.render(
        <GanttChart tasks={scheduled} config={config} zoom="day" dayWidth={20} today="2026-01-01" startISO="2026-01-01" totalDays={120} selectedIds={new Set([30])} rowWindow={{ first: 10, last: 20 }} />,
      ),
    );
    const drawn = [...container.querySelectorAll(".plan-bar-g")].map((g) => Number(g.getAttribute("data-task-id")));
    expect(drawn).toEqual([11, 12, 13, 14, 15, 16, 17, 18, 19, 20]);
    const links = [...container.querySelectorAll(".plan-dep-link")];
    expect(links).toHaveLength(3);
    // The selected row's link is drawn last, over the others.
    expect(links.map((l) => l.classList.contains("active"))).toEqual([false, false, true]);
  });
});
