import { describe, expect, it } from "vitest";
import { buildPlanHtml } from "./html";
import { planNote } from "./testPlans";

const TODAY = "2026-01-05";

/** The page's data as the browser will read it. */
function pageData(page: string) {
  const m = /window\.__PLAN__ = (.*);\n/.exec(page);
  return JSON.parse(m![1]);
}

describe("plan page", () => {
  it("escapes the base name and keeps a hostile task name inside the data", () => {
    const page = buildPlanHtml(planNote(30, { name: '</script><img src=x onerror="alert(1)">' }), 'a<b & "c"', TODAY)!;
    expect(page).toContain("<title>a&lt;b &amp; &quot;c&quot;: Plan</title>");
    expect(page).toContain("<h1>a&lt;b &amp; &quot;c&quot;</h1>");
    expect(page.match(/<\/script>/g)).toHaveLength(1);
    expect(page).not.toContain("<img");
    expect(pageData(page).tasks[0].name).toBe('</script><img src=x onerror="alert(1)">');
  });

  it.each<[string, Parameters<typeof buildPlanHtml>[3], string[]]>([
    ["default order of the table, hidden ones too", {}, ["task", "days", "start", "end", "percent", "resource", "predecessor", "notes", "x_Risk"]],
    ["chosen columns keep their order, task always", { columns: ["notes", "days"] }, ["task", "days", "notes"]],
  ])("columns: %s", (_n, options, order) => {
    const data = pageData(buildPlanHtml(planNote(30, { hidden: "[notes]" }), "p", TODAY, options)!);
    expect(data.colOrder).toEqual(order);
  });

  it("drops stored keys the plan does not know, and stored widths of them", () => {
    const note = planNote(30, { colOrder: "['x\" onclick=\"a', notes, task]" }).replace("critical: false", "critical: false, cols: { 'bad\"': 5, notes: 200 }");
    const data = pageData(buildPlanHtml(note, "p", TODAY)!);
    expect(data.colOrder.slice(0, 2)).toEqual(["notes", "task"]);
    expect(data.colOrder.some((k: string) => k.includes('"'))).toBe(false);
    expect(Object.keys(data.cols).some((k) => k.includes('"'))).toBe(false);
    expect(data.cols.notes).toBe(200);
  });

  it("groups rows by resource in resources mode, with display ids and overlaps", () => {
    const data = pageData(buildPlanHtml(planNote(30), "p", TODAY, { mode: "resources" })!);
    expect(data.labels.map((l: { name: string }) => l.name)).toEqual(["Ann", "Build", "Review", "Bob", "Review", "Test", "(Unassigned)", "Launch"]);
    expect(data.tasks.every((t: { id: number }) => t.id < 0)).toBe(true);
    expect(data.conflictRanges).toContainEqual({ row: 1, s: "2026-01-07", e: "2026-01-07" });
  });

  it("gives nothing for a note without a plan", () => {
    expect(buildPlanHtml("# Only text\n", "p", TODAY)).toBeNull();
  });
});
