#!/usr/bin/env node
// Knowledge Base search while typing, in the real page against the test bridge
// and Debian's Chromium, on a 10,000-note Knowledge Base: the time from the last
// keystroke of a query to the first result row painted, beside `rg -c -i` over
// the same folder in the same run. The list waits for 200 ms of quiet typing
// before it asks, so the figure after that wait is printed too.
//
// Needs: `npm run build` (dist/) and the test bridge; rg (apt-get install ripgrep).
import { execFileSync } from "node:child_process";
import { existsSync, mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { checkBuilt, launchChromium, median, newAppPage, startBridge } from "./page-bridge.mjs";

const NOTES = Number(process.env.KB_NOTES ?? 10_000);
const RUNS = 7;
const QUIET_MS = 200;
checkBuilt();

const work = process.env.BENCH_WORK ?? join(tmpdir(), `zudoze-kb-search-${NOTES}`);
const kb = join(work, "kb");
if (!existsSync(join(work, ".generated"))) {
  console.log(`generating ${NOTES} notes in ${kb}`);
  const words = ["alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf", "hotel", "india", "juliet", "meeting", "project", "note"];
  let seed = 7;
  const rnd = (n) => ((seed = (seed * 1103515245 + 12345) % 2147483648) % n);
  for (let n = 0; n < NOTES; n++) {
    const folder = join(kb, `area-${String(n % 50).padStart(2, "0")}`);
    mkdirSync(folder, { recursive: true });
    const lines = ["---", `title: Note ${n} ${words[rnd(words.length)]}`, `tags: [${words[rnd(words.length)]}]`, "type: work", "status: curated", "---", ""];
    let size = 0;
    while (size < 10_000) {
      let line = Array.from({ length: 4 + rnd(12) }, () => words[rnd(words.length)]).join(" ");
      if (n % 1000 === 0 && size === 0) line += " quokka";
      lines.push(line);
      size += line.length + 1;
    }
    writeFileSync(join(folder, `note-${String(n).padStart(5, "0")}.md`), lines.join("\n"));
  }
  writeFileSync(join(work, ".generated"), "");
}

const timeRg = (word) => {
  const t0 = performance.now();
  try {
    execFileSync("rg", ["-c", "-i", word, kb], { stdio: "ignore" });
  } catch {
    // rg exits 1 when nothing matches.
  }
  return performance.now() - t0;
};

const home = mkdtempSync(join(tmpdir(), "zudoze-kb-search-home-"));
const { proc, url } = await startBridge(home);
const browser = await launchChromium();
try {
  const page = await newAppPage(browser);
  await page.setExtraHTTPHeaders({ "Accept-Encoding": "identity" });
  await page.goto(url + "/");
  await page.evaluate((r) => localStorage.setItem("zudoze.kb.root", r), kb);
  await page.reload();
  await page.getByRole("button", { name: "Knowledge Base" }).click();
  await page.locator(".kb-entry").first().waitFor({ timeout: 60_000 });
  const search = page.getByRole("searchbox", { name: "Search knowledge base" });

  console.log(`Knowledge Base search while typing, ${NOTES} notes (${process.env.NPROC ?? ""}median of ${RUNS})`);
  for (const word of ["meeting", "quokka"]) {
    const ours = [];
    const peer = [];
    for (let i = 0; i < RUNS; i++) {
      await search.fill("");
      // The plain list is back (its rows carry no snippet).
      await page.waitForFunction(() => document.querySelector(".kb-entry") && !document.querySelector(".kb-entry-snippet"));
      // Watch for the first search result row before typing, timed from the last key.
      await page.evaluate(() => {
        window.__kbDone = new Promise((ok) => {
          const obs = new MutationObserver(() => {
            // Only search results carry a snippet; the plain list has none.
            if (!document.querySelector(".kb-entry-snippet")) return;
            obs.disconnect();
            requestAnimationFrame(() => ok(performance.now()));
          });
          obs.observe(document.body, { childList: true, subtree: true, characterData: true });
          // A run that paints no result within 10 s counts as 10 s rather than hanging.
          setTimeout(() => {
            obs.disconnect();
            ok(performance.now());
          }, 10_000);
        });
      });
      await search.pressSequentially(word);
      const lastKey = await page.evaluate(() => performance.now());
      const painted = await page.evaluate(() => window.__kbDone);
      ours.push(painted - lastKey);
      peer.push(timeRg(word));
    }
    const a = median(ours);
    const b = median(peer);
    console.log(
      `  ${word.padEnd(8)} first result painted ${a.toFixed(0)} ms after the last key (${(a - QUIET_MS).toFixed(0)} ms after the ${QUIET_MS} ms wait)` +
        `   rg -c -i ${b.toFixed(0)} ms   ratio after the wait ${((a - QUIET_MS) / b).toFixed(2)}`,
    );
  }
} finally {
  await browser.close();
  proc.kill();
  rmSync(home, { recursive: true, force: true });
}
