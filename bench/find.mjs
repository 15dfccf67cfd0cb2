#!/usr/bin/env node
// Find in a 10 MB note, as the find dialog runs it on every keystroke while a
// plain word is typed: the query is installed, the first match at the caret is
// selected and every match is counted (up to the 100,000 limit). Beside it, the
// same count by ripgrep over the same file (a whole process per keystroke, the
// way a search tool would answer) and by a bare indexOf loop in the same engine,
// the floor any search over this text stands on. Goal: under 16 ms a keystroke.
import { execFileSync } from "node:child_process";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
// Inside the tree, so the bundle finds the same editor packages this script imports.
mkdirSync(join(root, "build"), { recursive: true });
const work = mkdtempSync(join(root, "build", "find-bench-"));
const WORD = "consectetur";
const SIZE = 10 * 1024 * 1024;

try {
  execFileSync(join(root, "node_modules", ".bin", "rolldown"), [
    join(root, "web", "editor", "searchController.ts"), "--format", "esm", "--platform", "node", "-d", work,
    "--external", "@codemirror/state", "--external", "@codemirror/search", "--external", "@codemirror/view",
  ], { stdio: "ignore" });
  const { createSearchController } = await import(pathToFileURL(join(work, "searchController.js")).href);
  const { EditorState, EditorSelection } = await import("@codemirror/state");
  const { search } = await import("@codemirror/search");

  const words = ["lorem", "ipsum", "dolor", "sit", "amet", WORD, "adipiscing", "elit", "sed", "do"];
  const parts = [];
  let size = 0;
  for (let i = 0; size < SIZE; i++) {
    const line = `Line ${i}: ` + Array.from({ length: 8 }, (_, k) => words[(i * 7 + k * 3) % words.length]).join(" ");
    parts.push(line);
    size += line.length + 1;
  }
  const text = parts.join("\n");
  const file = join(work, "note.md");
  writeFileSync(file, text);

  const view = {
    state: EditorState.create({ doc: text, selection: EditorSelection.cursor(text.length >> 1), extensions: search({}) }),
    dispatch(...specs) { this.state = this.state.update(...specs).state; },
    plugin() { return null; },
  };
  const controller = createSearchController({ current: view });
  const prefixes = Array.from({ length: WORD.length }, (_, i) => WORD.slice(0, i + 1));
  const time = (fn) => {
    const t = process.hrtime.bigint();
    const r = fn();
    return [Number(process.hrtime.bigint() - t) / 1e6, r];
  };
  const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
  const max = (xs) => Math.max(...xs);

  const ours = [], rg = [], floor = [];
  let counts;
  for (let round = 0; round < 3; round++) {
    for (const p of prefixes) {
      const [ms, c] = time(() => controller.setQuery({ query: p, replace: "", caseSensitive: false, regexp: false, wholeWord: false }));
      ours.push(ms);
      counts = c;
      rg.push(time(() => execFileSync("rg", ["-c", "-i", "-o", "--", p, file], { encoding: "utf8" }))[0]);
      floor.push(time(() => {
        const lower = text.toLowerCase();
        let n = 0;
        for (let at = lower.indexOf(p); at >= 0 && n < 100000; at = lower.indexOf(p, at + p.length)) n++;
        return n;
      })[0]);
    }
  }
  console.log(`find in a ${(text.length / 1048576).toFixed(1)} MB note, typing "${WORD}" (${prefixes.length} keystrokes x 3); last count ${counts.total}`);
  const row = (name, xs) => console.log(`${name.padEnd(34)} median ${median(xs).toFixed(1).padStart(7)} ms   max ${max(xs).toFixed(1).padStart(7)} ms`);
  row("zudoze find (query + count)", ours);
  row("ripgrep -c per keystroke", rg);
  row("lower-case + indexOf (same engine)", floor);
  console.log(`ratio zudoze/ripgrep (median): ${(median(ours) / median(rg)).toFixed(2)}`);
} finally {
  rmSync(work, { recursive: true, force: true });
}
