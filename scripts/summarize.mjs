// Adds up the outcomes of every runner into one closing line. What did not
// run (ctest's skipped and disabled tests, Vitest's skipped and todo tests,
// Playwright's skipped ones) is counted as skipped, and a Playwright test
// that passed only on a retry as flaky: neither counts as passed.
import { existsSync, readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";

const dir = process.argv[2];
const total = { passed: 0, failed: 0, skipped: 0, flaky: 0 };
const rows = [];
const add = (name, passed, failed, skipped = 0, flaky = 0) => {
  total.passed += passed;
  total.failed += failed;
  total.skipped += skipped;
  total.flaky += flaky;
  rows.push(`${name}: ${passed} passed, ${failed} failed, ${skipped} skipped${flaky ? `, ${flaky} flaky` : ""}`);
};

// ctest counts a skipped test as not failed; its own list names them.
function ctestCounts(log) {
  const m = /(\d+)% tests passed, (\d+) tests? failed out of (\d+)/.exec(log);
  if (!m) return null;
  const failed = Number(m[2]);
  const all = Number(m[3]);
  let skipped = 0;
  const notRun = log.split("The following tests did not run:")[1];
  if (notRun) {
    for (const line of notRun.split("\n").slice(1)) {
      if (!/^\s+\d+ - /.test(line)) break;
      skipped += 1;
    }
  }
  return { passed: all - failed - skipped, failed, skipped };
}

const ctestLog = join(dir, "ctest.log");
if (existsSync(ctestLog)) {
  const c = ctestCounts(readFileSync(ctestLog, "utf8"));
  if (c) add("ctest", c.passed, c.failed, c.skipped);
  else add("ctest", 0, 1);
}

const vitest = join(dir, "vitest.json");
if (existsSync(vitest)) {
  const r = JSON.parse(readFileSync(vitest, "utf8"));
  add(
    "vitest",
    r.numPassedTests ?? 0,
    (r.numFailedTests ?? 0) + (r.numFailedTestSuites ?? 0),
    (r.numPendingTests ?? 0) + (r.numTodoTests ?? 0),
  );
} else add("vitest", 0, 1);

const pw = join(dir, "playwright.json");
if (existsSync(pw)) {
  const s = JSON.parse(readFileSync(pw, "utf8")).stats ?? {};
  add("playwright", s.expected ?? 0, (s.unexpected ?? 0) + (s.errors?.length ?? 0), s.skipped ?? 0, s.flaky ?? 0);
} else if (!existsSync(join(dir, "native-build.txt"))) add("playwright", 0, 1);

for (const f of readdirSync(dir)) {
  if (!f.endsWith(".log") && !f.endsWith(".txt")) continue;
  if (f === "ctest.log") continue;
  const lines = readFileSync(join(dir, f), "utf8").trim().split("\n");
  const m = /^RESULT ([\w-]+): (\d+) passed, (\d+) failed(?:, (\d+) skipped)?/.exec(lines[lines.length - 1] ?? "");
  if (m) add(m[1], Number(m[2]), Number(m[3]), Number(m[4] ?? 0));
  else add(f.replace(/\.(log|txt)$/, ""), 0, 1);
}

for (const r of rows) console.log(`  ${r}`);
// The closing line carries passed, failed and skipped only, as readers of
// test output expect; tests that passed on a retry get the line before it.
console.log(`${total.flaky} flaky (passed only on a retry; not counted as passed)`);
console.log(`${total.passed} passed, ${total.failed} failed, ${total.skipped} skipped`);
process.exit(total.failed === 0 && total.passed > 0 ? 0 : 1);
