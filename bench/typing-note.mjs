#!/usr/bin/env node
// A Markdown note of about BYTES bytes for bench/typing.sh, made of sections
// as people write them: headings, paragraphs, lists, a table and a code
// fence. Writes the note to OUT.md and, for the bare editor page, the same
// text as a script setting window.NOTE to OUT.js.
//   node bench/typing-note.mjs BYTES OUT.md OUT.js
import { writeFileSync } from "node:fs";

const [bytes, mdPath, jsPath] = [Number(process.argv[2]), process.argv[3], process.argv[4]];
const words = "the of and a to in is you that it he was for on are as with his they at be this have from or one had by word but not what all were we when your can said there use an each which she do how their if will up other about out many then them these so some her would make like him into time has look two more write go see number no way could people my than first water been call who oil its now find long down day did get come made may part".split(" ");
let seed = 42;
const rand = (n) => {
  seed = (seed * 1103515245 + 12345) % 2147483648;
  return seed % n;
};
const sentence = (n) => {
  const w = Array.from({ length: n }, () => words[rand(words.length)]);
  w[0] = w[0][0].toUpperCase() + w[0].slice(1);
  if (rand(4) === 0) w[1 + rand(n - 1)] = `**${words[rand(words.length)]}**`;
  if (rand(6) === 0) w[1 + rand(n - 1)] = `\`${words[rand(words.length)]}\``;
  return w.join(" ") + ".";
};
const paragraph = () => Array.from({ length: 3 + rand(4) }, () => sentence(8 + rand(10))).join(" ");

const parts = ["# Field notes", ""];
let size = 0;
for (let s = 1; size < bytes; s++) {
  const section = [`## Section ${s}`, "", paragraph(), ""];
  section.push(`- ${sentence(6)}`, `- ${sentence(7)}`, `  - ${sentence(5)}`, `- [see part ${s}](https://example.org/${s})`, "");
  section.push(paragraph(), "");
  if (s % 3 === 0) {
    section.push("| Item | Count | Note |", "| --- | ---: | --- |");
    for (let r = 0; r < 4; r++) section.push(`| ${words[rand(words.length)]} | ${rand(100)} | ${sentence(4)} |`);
    section.push("");
  }
  if (s % 4 === 0) section.push("```js", `function step${s}(x) {`, `  return x * ${rand(9) + 1};`, "}", "```", "");
  section.push(`### Detail ${s}`, "", paragraph(), "", `1. ${sentence(6)}`, `2. ${sentence(6)}`, "");
  const text = section.join("\n") + "\n";
  parts.push(text);
  size += text.length;
}
const note = parts.join("\n");
writeFileSync(mdPath, note);
writeFileSync(jsPath, `window.NOTE = ${JSON.stringify(note)};\n`);
