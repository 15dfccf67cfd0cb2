#!/usr/bin/env node
// Plan speed in a real browser: opens plans of 100, 1,000 and 5,000 rows in the plan view (schedule and
// render to the first painted frame) and types into a Days cell in the middle of the plan, timing each
// keystroke to the painted frame after it (the edited row is written back into the note, the rows it
// reaches are placed again and the rows in view painted on every keystroke). Beside it, the floor of the
// same engine: a plain <table> of the same rows and cells set with innerHTML, and a keystroke into one of
// its fields.
//
// Needs: Debian's Chromium (ZUDOZE_CHROMIUM, default /usr/bin/chromium). Builds its own page with Vite.
import { createServer } from "node:http";
import { mkdtempSync, readFileSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { extname, join } from "node:path";
import { build } from "vite";
import { armProbe, launchChromium, root, stats } from "./page-bridge.mjs";
import react from "@vitejs/plugin-react";

const SIZES = [100, 1000, 5000];
const KEYSTROKES = 20;

/** A plan of n rows: phases of ten tasks, each chained finish-to-start to the one before. */
function makePlan(n) {
  const rows = ["| # | Task | Start | Days | % | Resource | Notes |", "| --- | --- | --- | --- | --- | --- | --- |"];
  const tree = [];
  const deps = [];
  for (let id = 1; id <= n; id++) {
    const phase = (id - 1) % 10 === 0;
    rows.push(`| ${id} | ${phase ? "Phase" : "Task"} ${id} | | ${phase ? "" : (id % 5) + 1} | ${id % 3 ? 0 : 50} | ${["Ann", "Bob", "Cy"][id % 3]} | |`);
    if (phase) tree.push(`${id}: [${Array.from({ length: Math.min(9, n - id) }, (_, k) => id + 1 + k).join(", ")}]`);
    else if ((id - 1) % 10 > 1) deps.push(`${id}: [{ on: ${id - 1}, type: FS, lag: 0 }]`);
  }
  return [
    "# Bench plan",
    "",
    ...rows,
    "",
    "```zudoze-plan",
    "version: 1",
    "start: 2026-01-05",
    "workdays: [mon, tue, wed, thu, fri]",
    "holidays: []",
    "view: { zoom: week, critical: false }",
    `tree: { ${tree.join(", ")} }`,
    `deps: { ${deps.join(", ")} }`,
    "```",
    "",
  ].join("\n");
}

const ms = (v) => `${v.toFixed(1).padStart(9)} ms`;
const ratio = (a, b) => `${(a / Math.max(b, 0.01)).toFixed(1).padStart(7)}x`;


async function typeInto(page, selector) {
  await page.locator(selector).scrollIntoViewIfNeeded();
  await page.locator(selector).click();
  await page.keyboard.press("End");
  await armProbe(page);
  for (let i = 0; i < KEYSTROKES; i++) await page.keyboard.press(i % 2 ? "Backspace" : "7", { delay: 30 });
  await page.waitForTimeout(300);
  return stats(await page.evaluate(() => window.__lat));
}

async function plainTable(browser, n) {
  const page = await browser.newPage({ viewport: { width: 1400, height: 800 } });
  await page.setContent("<div id='t' style='height:100vh;overflow:auto'></div>");
  const openMs = await page.evaluate(async (n) => {
    const cells = (id) => Array.from({ length: 8 }, (_, c) => `<td><input data-id='${id}-${c}' value='${c ? id % 7 : "Task " + id}'></td>`).join("");
    const html = "<table>" + Array.from({ length: n }, (_, i) => `<tr>${cells(i + 1)}</tr>`).join("") + "</table>";
    const t0 = performance.now();
    document.getElementById("t").innerHTML = html;
    await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
    return performance.now() - t0;
  }, n);
  const typing = await typeInto(page, `input[data-id='${Math.ceil(n / 2)}-3']`);
  await page.close();
  return { openMs, typing };
}

const out = mkdtempSync(join(tmpdir(), "zudoze-bench-plan-"));
await build({
  configFile: false,
  logLevel: "warn",
  root: join(root, "bench", "plan-page"),
  base: "./",
  plugins: [react()],
  build: { outDir: out, emptyOutDir: true, target: "es2022", chunkSizeWarningLimit: 8192 },
});
const types = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2" };
const server = createServer((req, res) => {
  const path = join(out, decodeURIComponent(new URL(req.url, "http://x").pathname).replace(/^\/$/, "/index.html"));
  let body;
  try {
    body = readFileSync(path);
  } catch {
    return void res.writeHead(404).end();
  }
  res.writeHead(200, { "Content-Type": types[extname(path)] ?? "application/octet-stream" }).end(body);
});
await new Promise((r) => server.listen(0, "127.0.0.1", r));
const url = `http://127.0.0.1:${server.address().port}/`;

const browser = await launchChromium();
try {
  console.log(`Plan benchmark, ${KEYSTROKES} keystrokes in a Days cell mid-plan; Chromium ${browser.version()}`);
  console.log("rows   what                               zudoze        plain <table>    ratio");
  for (const n of SIZES) {
    const note = makePlan(n);
    const page = await browser.newPage({ viewport: { width: 1400, height: 800 } });
    await page.goto(url);
    await page.waitForFunction(() => typeof window.benchOpen === "function");
    await page.evaluate((note) => window.benchOpen(note), note); // warm-up: code compiled, fonts loaded
    const openMs = await page.evaluate((note) => window.benchOpen(note), note);
    const pieces = await page.evaluate((note) => window.benchPieces(note, 9), note);
    const mid = Math.ceil(n / 2) + ((Math.ceil(n / 2) - 1) % 10 === 0 ? 1 : 0);
    // Only the rows in view are drawn: scroll the middle of the plan into view first.
    await page.evaluate(async (mid) => {
      document.querySelector(".plan-pane-chart").scrollTop = (mid - 1) * 32 - 200;
      for (let i = 0; i < 3; i++) await new Promise((r) => requestAnimationFrame(r));
    }, mid);
    const typing = await typeInto(page, `.plan-trow[data-task-id="${mid}"] input[data-col="days"]`);
    await page.close();
    const floor = await plainTable(browser, n);
    const label = String(n).padEnd(6);
    console.log(`${label} schedule and render to paint       ${ms(openMs)}  ${ms(floor.openMs)}  ${ratio(openMs, floor.openMs)}`);
    console.log(`${label} cell edit to paint, median         ${ms(typing.median)}  ${ms(floor.typing.median)}  ${ratio(typing.median, floor.typing.median)}`);
    console.log(`${label} cell edit to paint, p95            ${ms(typing.p95)}  ${ms(floor.typing.p95)}  ${ratio(typing.p95, floor.typing.p95)}`);
    console.log(`${label}   a whole plan: parse ${pieces.parse.toFixed(2)} ms, schedule ${pieces.schedule.toFixed(2)} ms, write back ${pieces.write.toFixed(2)} ms`);
    console.log(`${label}   a keystroke's own: row written back with its plan ${pieces.rowWrite.toFixed(2)} ms, rows it reaches placed ${pieces.reschedule.toFixed(2)} ms`);
  }
} finally {
  await browser.close();
  server.close();
  rmSync(out, { recursive: true, force: true });
}
