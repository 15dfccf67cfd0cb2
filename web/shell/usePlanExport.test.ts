import { describe, expect, it } from "vitest";
import { exportBaseName, planExportStatus } from "./usePlanExport";

describe("plan export texts", () => {
  it.each([
    ["launch.md", "launch"],
    ["archive.tar.md", "archive.tar"],
    ["README", "README"],
    [".md", "Document"],
    ["", "Document"],
  ])("base name of %j is %j", (name, base) => expect(exportBaseName(name)).toBe(base));

  it.each<[string, "plan-excel" | "plan-html", "tasks" | "resources", string]>([
    ["ok", "plan-excel", "tasks", "Exported launch.xlsx"],
    ["ok", "plan-html", "resources", "Exported launch-resources.html"],
    ["cancelled", "plan-html", "tasks", "Export cancelled"],
    ["no-plan", "plan-html", "tasks", "This file has no zudoze-plan block"],
    ["error", "plan-excel", "resources", "This file has no zudoze-plan block"],
  ])("%s from %s in %s mode", (result, format, mode, text) =>
    expect(planExportStatus(result, { format, mode, baseName: "launch" })).toBe(text));
});
