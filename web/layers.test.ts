/// <reference types="node" />
// The lint's import zones, run through ESLint itself on one-line files placed
// in the page's folders: an import of a feature's inner file from outside it
// is refused, its index is not, and shared layers reach no feature at all.
import { existsSync } from "node:fs";
import { join } from "node:path";
import { fileURLToPath } from "node:url";
import { ESLint } from "eslint";
import { describe, expect, it } from "vitest";
import { FEATURES } from "../eslint.config.js";

const root = fileURLToPath(new URL("../", import.meta.url));
const eslint = new ESLint({ cwd: root });

/** The zone findings for a file at `at` (relative to the project) that imports `from`. */
async function zoneFindings(at: string, from: string): Promise<string[]> {
  const code = `import * as probe from "${from}";\nexport const used = probe;\n`;
  const [result] = await eslint.lintText(code, { filePath: join(root, at) });
  return result.messages.filter((m) => m.ruleId === "import-x/no-restricted-paths").map((m) => m.message);
}

const CASES: { at: string; from: string; refused: boolean }[] = [
  // A feature's inner files, from the shell, another feature and the page's entry.
  { at: "web/shell/Probe.ts", from: "../kb/entries", refused: true },
  { at: "web/shell/Probe.ts", from: "../kb/sync/useSync", refused: true },
  { at: "web/mobile/Probe.ts", from: "../kb/SwipeRow", refused: true },
  { at: "web/editor/images/Probe.ts", from: "../../viewers/media", refused: true },
  { at: "web/shell/Probe.ts", from: "../editor/find/FindReplaceDialog", refused: true },
  { at: "web/main.tsx", from: "./shell/App", refused: true },
  // Its index, from the same places.
  { at: "web/shell/Probe.ts", from: "../kb", refused: false },
  { at: "web/mobile/Probe.ts", from: "../export", refused: false },
  { at: "web/editor/images/Probe.ts", from: "../../viewers", refused: false },
  { at: "web/main.tsx", from: "./shell", refused: false },
  // Inside a feature, its own folders are its own (plan/export is not the export feature).
  { at: "web/kb/Probe.ts", from: "./sync/useSync", refused: false },
  { at: "web/plan/Probe.ts", from: "./export/PlanExportDialog", refused: false },
  // Shared layers reach no feature, not even its index; a feature reaches shared layers freely.
  { at: "web/files/Probe.ts", from: "../editor", refused: true },
  { at: "web/common/Probe.ts", from: "../kb", refused: true },
  { at: "web/ui/Probe.ts", from: "../viewers/media", refused: true },
  { at: "web/host/Probe.ts", from: "../shell", refused: true },
  { at: "web/kb/Probe.ts", from: "../common/settings", refused: false },
  { at: "web/kb/Probe.ts", from: "../files", refused: false },
  // No feature imports the shell.
  { at: "web/kb/Probe.ts", from: "../shell", refused: true },
  { at: "web/mobile/Probe.ts", from: "../shell/tabs", refused: true },
];

describe("the lint's import zones", () => {
  it.each(CASES)("$at importing $from: refused $refused", { timeout: 60_000 }, async ({ at, from, refused }) => {
    const findings = await zoneFindings(at, from);
    expect(findings.length > 0).toBe(refused);
  });

  it("finds every feature folder, and each has the index that is its door", () => {
    expect(FEATURES).toEqual(expect.arrayContaining(["editor", "export", "kb", "mobile", "plan", "shell", "viewers"]));
    expect(FEATURES.filter((name) => !existsSync(join(root, "web", name, "index.ts")))).toEqual([]);
  });
});
