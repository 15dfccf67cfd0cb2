#!/usr/bin/env node
// Editor speed in the real page: opens notes of 100 KB, 1 MB (20,000 lines)
// and 10 MB through the test bridge in Debian's Chromium and prints the time
// to the first painted line and the keystroke-to-paint latency (median and
// 95th percentile over 200 keystrokes typed in the middle of the note), in
// live and source mode. Beside it, the same note in a plain <textarea> in the
// same browser, as the floor any editor in this engine stands on.
// Goal for now: 1 MB opens in under 0.5 s; typing stays under 16 ms at p95.
//
// Then the live preview on its own: the same notes in a plain page, in bare
// CodeMirror 6 with the Markdown grammar and in CodeMirror with our dialect and
// live preview, typed into in the middle (the update with the page laid out
// again, and keystroke to paint). Goal: at most 1.25x bare CodeMirror.
//
// Needs: `npm run build` (dist/) and the test bridge
// (ZUDOZE_BRIDGE, default build/src/host/zudoze-test-bridge).
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { build } from "vite";
import { armProbe, checkBuilt, launchChromium, newAppPage, root, startBridge, stats } from "./page-bridge.mjs";

const KEYSTROKES = 200;
// `--diagrams-only` runs only the rows of the note with diagrams.
const onlyDiagrams = process.argv.includes("--diagrams-only");

if (process.argv.includes("--preview-only")) {
  if (!existsSync(join(root, "dist", "index.html"))) throw new Error("dist/ missing: run `npm run build` first");
} else checkBuilt();

/** A Markdown note of about `bytes` bytes, in lines of about 50 characters. */
function makeNote(bytes, lines) {
  const out = ["# Benchmark note"];
  let size = out[0].length + 1;
  let i = 0;
  const perLine = lines ? Math.max(8, Math.floor(bytes / lines) - 1) : 50;
  while (lines ? out.length < lines : size < bytes) {
    let line;
    switch (i % 10) {
      case 0: line = `## Section ${i}`; break;
      case 3: line = `- item ${i} with **bold** and \`code\``; break;
      case 6: line = `1. step ${i} links to [site](https://example.org/${i})`; break;
      default: line = `Paragraph line ${i} with some plain words in it`;
    }
    line = (line + " lorem ipsum dolor sit amet consectetur".repeat(3)).slice(0, perLine);
    out.push(line);
    size += line.length + 1;
    i++;
  }
  return out.join("\n") + "\n";
}


const fmt = (ms) => `${ms.toFixed(1).padStart(8)} ms`;


async function typeInMiddle(page, scrollerSel) {
  await page.evaluate(async (sel) => {
    const s = document.querySelector(sel);
    s.scrollTop = (s.scrollHeight - s.clientHeight) / 2;
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
  }, scrollerSel);
  const box = await page.locator(scrollerSel).boundingBox();
  await page.mouse.click(box.x + box.width / 2, box.y + box.height / 2);
  await armProbe(page);
  const text = "typing speed ".repeat(Math.ceil(KEYSTROKES / 13)).slice(0, KEYSTROKES);
  await page.keyboard.type(text, { delay: 25 });
  await page.waitForTimeout(300);
  return stats(await page.evaluate(() => window.__lat));
}

/** 50 sections of text, each with a small flowchart (or, for the peer note, without it). */
function makeDiagramNote(withDiagrams) {
  const out = ["# Diagrams", ""];
  for (let i = 0; i < 50; i++) {
    out.push(`## Step ${i}`, "", `Paragraph ${i} with some plain words in it, lorem ipsum dolor sit amet.`, "");
    if (withDiagrams) out.push("```mermaid", "flowchart LR", `  A${i}[Start ${i}] --> B${i}{Check}`, `  B${i} --> C${i}[Done]`, "```", "");
  }
  return out.join("\n") + "\n";
}

async function benchEditor(page, path, firstLine, settle = async () => undefined) {
  const pane = ".editor-pane:not([hidden])";
  // Opened by a click on the note in the folder tree; timed inside the page from the click.
  const openMs = await page.evaluate(
    async ({ path, firstLine, pane }) => {
      const row = document.querySelector(`.tree-file[data-path="${CSS.escape(path)}"]`);
      const t0 = performance.now();
      row.click();
      for (;;) {
        await new Promise((r) => requestAnimationFrame(r));
        const line = document.querySelector(`${pane} .cm-line`);
        const status = document.querySelector('[data-testid="status-path"]')?.textContent;
        if (line && status === path && line.textContent === firstLine) break;
      }
      await new Promise((r) => setTimeout(r, 0));
      return performance.now() - t0;
    },
    { path, firstLine, pane },
  );
  await settle();
  const live = await typeInMiddle(page, `${pane} .cm-scroller`);

  // Source mode rebuilds the view with the other extension set: timed to its first painted line.
  const switchMs = await page.evaluate(async (pane) => {
    const t0 = performance.now();
    [...document.querySelectorAll(".mode-switch button")].find((b) => b.textContent === "Source").click();
    for (;;) {
      await new Promise((r) => requestAnimationFrame(r));
      if (document.querySelector(`${pane} .editor-host[data-mode="source"] .cm-line`)) break;
    }
    await new Promise((r) => setTimeout(r, 0));
    return performance.now() - t0;
  }, pane);
  const source = await typeInMiddle(page, `${pane} .cm-scroller`);

  // Back to live and close the tab without saving, so the next note starts clean.
  await page.locator(".mode-switch button", { hasText: "Live" }).click();
  await page.evaluate((pane) => {
    const id = document.querySelector(pane)?.getAttribute("data-tab-id");
    document.querySelector(`[data-tab-id="${id}"] .tab-close`)?.click();
  }, pane);
  const dialog = page.getByRole("button", { name: "Don't Save" });
  await dialog.click({ timeout: 5000 }).catch(() => undefined);
  return { openMs, switchMs, live, source };
}

async function benchTextarea(browser, text) {
  const page = await browser.newPage();
  await page.setContent("<textarea style='width:100%;height:90vh'></textarea>");
  const openMs = await page.evaluate(async (t) => {
    const ta = document.querySelector("textarea");
    const t0 = performance.now();
    ta.value = t;
    await new Promise((r) => requestAnimationFrame(r));
    await new Promise((r) => setTimeout(r, 0));
    return performance.now() - t0;
  }, text);
  await page.evaluate(() => {
    const ta = document.querySelector("textarea");
    ta.focus();
    ta.selectionStart = ta.selectionEnd = Math.floor(ta.value.length / 2);
  });
  await armProbe(page);
  await page.keyboard.type("typing speed ".repeat(16).slice(0, KEYSTROKES), { delay: 25 });
  await page.waitForTimeout(300);
  const typing = stats(await page.evaluate(() => window.__lat));
  await page.close();
  return { openMs, typing };
}

/** Bundles bench/editorPeer.ts into one script for a plain page. */
async function buildPeer(outDir) {
  await build({
    configFile: false,
    logLevel: "error",
    root,
    build: {
      lib: { entry: join(root, "bench", "editorPeer.ts"), formats: ["iife"], name: "EditorPeer", fileName: () => "peer.js" },
      outDir,
      emptyOutDir: true,
      minify: true,
    },
  });
  return join(outDir, "peer.js");
}

async function benchPeer(browser, script, text, preview) {
  const page = await browser.newPage({ viewport: { width: 1280, height: 800 } });
  await page.setContent("<div id='editor' style='height:780px;width:1200px;font:15px/1.7 sans-serif'></div>");
  await page.addStyleTag({ path: join(root, "web", "styles", "theme.css") });
  await page.addStyleTag({ path: join(root, "web", "styles", "livePreview.css") });
  await page.addStyleTag({ content: ".cm-editor{height:100%}" });
  await page.addScriptTag({ path: script });
  await page.evaluate(({ text, preview }) => window.makeEditor(text, preview), { text, preview });
  await page.waitForTimeout(500);
  const update = stats(await page.evaluate((n) => window.typeInMiddle(n), KEYSTROKES));
  await armProbe(page);
  await page.keyboard.type("typing speed ".repeat(16).slice(0, KEYSTROKES), { delay: 25 });
  await page.waitForTimeout(300);
  const paint = stats(await page.evaluate(() => window.__lat));
  await page.close();
  return { update, paint };
}

async function benchApp({ url, token }) {
  const page = await newAppPage(browser);
  // The test bridge brotli-compresses answers for browsers that accept it, which costs
  // seconds on a large note; the window's own message channel sends plain text, so the
  // bench asks for plain answers too.
  await page.setExtraHTTPHeaders({ "Accept-Encoding": "identity" });
  await page.goto(url + "/");
  await page.getByTestId("status-message").waitFor();
  const notes = join(home, "notes");
  mkdirSync(notes);
  for (const [label, text] of sizes) writeFileSync(join(notes, `bench-${label.replace(/\s/g, "")}.md`), text);
  writeFileSync(join(notes, "diagrams-50.md"), makeDiagramNote(true));
  writeFileSync(join(notes, "diagrams-0.md"), makeDiagramNote(false));
  await fetch(`${url}/test/dialog`, { method: "POST", headers: { Authorization: `Bearer ${token}` }, body: JSON.stringify(notes) });
  await page.getByRole("button", { name: "Open Folder", exact: true }).click();
  await page.locator(".tree-file").first().waitFor();
  console.log(`Editor benchmark, ${KEYSTROKES} keystrokes typed in the middle of each note; Chromium ${browser.version()}`);
  if (!onlyDiagrams) console.log("note     what                                   zudoze        <textarea>");
  for (const [label, text] of onlyDiagrams ? [] : sizes) {
    const path = join(notes, `bench-${label.replace(/\s/g, "")}.md`);
    const firstLine = text.slice(0, text.indexOf("\n"));
    const ours = await benchEditor(page, path, firstLine);
    const floor = await benchTextarea(browser, text);
    const row = (what, a, b = "") => console.log(`${label.padEnd(8)} ${what.padEnd(36)} ${a} ${b}`);
    row("open to first painted line (live)", fmt(ours.openMs), fmt(floor.openMs));
    row("switch to source, first painted line", fmt(ours.switchMs));
    row("keystroke to paint, live, median", fmt(ours.live.median), fmt(floor.typing.median));
    row("keystroke to paint, live, p95", fmt(ours.live.p95), fmt(floor.typing.p95));
    row("keystroke to paint, source, median", fmt(ours.source.median));
    row("keystroke to paint, source, p95", fmt(ours.source.p95));
  }
  if (!onlyDiagrams) console.log("goal: 1 MB opens in under 500 ms; keystroke to paint under 16 ms at p95");

  // Typing in a note with 50 mermaid diagrams beside the same note without them:
  // diagrams render off the keystroke path and come from the cache afterwards.
  const diagrams = await benchEditor(page, join(notes, "diagrams-50.md"), "# Diagrams", async () => {
    await page.waitForFunction(() => document.querySelectorAll(".cm-md-mermaid-box svg").length > 0, null, { timeout: 60000 });
  });
  const plain = await benchEditor(page, join(notes, "diagrams-0.md"), "# Diagrams");
  console.log("note             what                                   50 diagrams   without      ratio");
  const drow = (what, a, b) => console.log(`${"diagrams".padEnd(16)} ${what.padEnd(38)} ${fmt(a)} ${fmt(b)} ${(a / b).toFixed(2).padStart(8)}`);
  drow("open to first painted line (live)", diagrams.openMs, plain.openMs);
  drow("keystroke to paint, live, median", diagrams.live.median, plain.live.median);
  drow("keystroke to paint, live, p95", diagrams.live.p95, plain.live.p95);
  console.log("");
  await page.close();
}

// `--preview-only` times the live preview beside bare CodeMirror without the app.
const previewOnly = process.argv.includes("--preview-only");
const home = mkdtempSync(join(tmpdir(), "zudoze-bench-editor-"));
const sizes = [
  ["100 KB", makeNote(100 * 1024)],
  ["1 MB", makeNote(1024 * 1024, 20000)],
  ["10 MB", makeNote(10 * 1024 * 1024)],
];
const bridge = previewOnly ? null : await startBridge(home);
const browser = await launchChromium();
try {
  if (bridge) await benchApp(bridge);
  if (!onlyDiagrams) {
    const script = await buildPeer(join(home, "peer"));
    console.log(`Live preview beside bare CodeMirror 6 with the Markdown grammar, ${KEYSTROKES} keystrokes in the middle`);
    console.log("note     what                                   live preview  bare CM6      ratio");
    const ratio = (a, b) => `${(a / Math.max(b, 0.001)).toFixed(2).padStart(6)}x`;
    for (const [label, text] of sizes) {
      const ours = await benchPeer(browser, script, text, true);
      const bare = await benchPeer(browser, script, text, false);
      const row = (what, a, b) => console.log(`${label.padEnd(8)} ${what.padEnd(36)} ${fmt(a)} ${fmt(b)} ${ratio(a, b)}`);
      row("update and layout, median", ours.update.median, bare.update.median);
      row("update and layout, p95", ours.update.p95, bare.update.p95);
      row("keystroke to paint, median", ours.paint.median, bare.paint.median);
      row("keystroke to paint, p95", ours.paint.p95, bare.paint.p95);
    }
    console.log("goal: live preview at most 1.25x bare CodeMirror at every size");
  }
} finally {
  await browser.close();
  bridge?.proc.kill("SIGTERM");
  rmSync(home, { recursive: true, force: true });
}
