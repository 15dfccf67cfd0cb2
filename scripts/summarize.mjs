// Adds up the outcomes of every runner into one closing line.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";

const dir = process.argv[2];
let passed = 0;
let failed = 0;
const rows = [];
const add = (name, p, f) => {
  passed += p;
  failed += f;
  rows.push(`${name}: ${p} passed, ${f} failed`);
};

const ctestLog = join(dir, "ctest.log");
if (existsSync(ctestLog)) {
  const m = /(\d+)% tests passed, (\d+) tests failed out of (\d+)/.exec(readFileSync(ctestLog, "utf8"));
  if (m) add("ctest", Number(m[3]) - Number(m[2]), Number(m[2]));
  else add("ctest", 0, 1);
}

const vitest = join(dir, "vitest.json");
if (existsSync(vitest)) {
  const r = JSON.parse(readFileSync(vitest, "utf8"));
  add("vitest", r.numPassedTests ?? 0, (r.numFailedTests ?? 0) + (r.numFailedTestSuites ?? 0));
} else add("vitest", 0, 1);

const pw = join(dir, "playwright.json");
if (existsSync(pw)) {
  const s = JSON.parse(readFileSync(pw, "utf8")).stats ?? {};
  add("playwright", (s.expected ?? 0) + (s.flaky ?? 0), (s.unexpected ?? 0) + (s.errors?.length ?? 0));
} else if (!existsSync(join(dir, "native-build.txt"))) add("playwright", 0, 1);

for (const f of readdirSync(dir)) {
  if (!f.endsWith(".log") && !f.endsWith(".txt")) continue;
  if (f === "ctest.log") continue;
  const lines = readFileSync(join(dir, f), "utf8").trim().split("\n");
  const m = /^RESULT ([\w-]+): (\d+) passed, (\d+) failed/.exec(lines[lines.length - 1] ?? "");
  if (m) add(m[1], Number(m[2]), Number(m[3]));
  else add(f.replace(/\.(log|txt)$/, ""), 0, 1);
}

for (const r of rows) console.log(`  ${r}`);
console.log(`${passed} passed, ${failed} failed`);
process.exit(failed === 0 && passed > 0 ? 0 : 1);
