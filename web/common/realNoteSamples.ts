// Small constructs that real notes hold (READMEs, changelogs, docs), with the
// words a reader must see of each, in the editor and in every export. Shared by the
// editor's and the exports' test tables.
export type RealNoteSample = {
  name: string;
  doc: string;
  /** Words the reader sees (white space runs count as one blank). */
  words: string[];
  /** Markup the finished page never shows. */
  hidden: string[];
};

export const REAL_NOTE_SAMPLES: readonly RealNoteSample[] = [
  { name: "hard-wrapped alt text", doc: "Intro.\n\n![Build\nStatus](badge.svg)\n\nAfter.", words: ["Intro.", "After."], hidden: ["](badge.svg)"] },
  {
    name: "a linked badge with wrapped alt text",
    doc: "Top.\n\n[![Build\nStatus](https://ci.example/badge.svg)](https://ci.example)\n\nBottom.",
    words: ["Top.", "Bottom."],
    hidden: ["](https://ci.example)"],
  },
  {
    name: "links whose text is an address",
    doc: "See [https://example.com](https://example.com) and [me@example.com](mailto:me@example.com).",
    words: ["See https://example.com and me@example.com."],
    hidden: ["mailto:"],
  },
  { name: "a heading that is a link", doc: "## [https://example.com](https://example.com)\n\ntext", words: ["https://example.com", "text"], hidden: ["]("] },
  {
    name: "a reference link",
    doc: "Read [the docs][docs] now.\n\n[docs]: https://example.com/docs\n",
    words: ["Read the docs now."],
    hidden: ["the docs[docs]"],
  },
  { name: "entities", doc: "&copy; 2024 &amp; co &#x2014; ok", words: ["© 2024 & co — ok"], hidden: ["&copy;", "&amp;"] },
  { name: "a byte order mark before a heading", doc: "\uFEFF# Title\n\nbody", words: ["Title", "body"], hidden: ["# Title", "\uFEFF"] },
  { name: "a setext underline", doc: "Title\n=====\n\ntext ==mark== end", words: ["Title", "text", "mark", "end"], hidden: ["==mark=="] },
  {
    name: "details",
    doc: "<details>\n<summary>Install</summary>\n\n```sh\nnpm i zulu\n```\n\nThen run it.\n\n</details>\n",
    words: ["Install", "npm i zulu", "Then run it."],
    hidden: [],
  },
  {
    name: "a link at the end of a changelog line",
    doc: "* add a feature (Someone) [#10308](https://github.com/nodejs/node/pull/10308)\n",
    words: ["add a feature (Someone) #10308"],
    hidden: ["](https://"],
  },
];

/** Text as a reader compares it: every run of white space one blank. */
export const flat = (text: string) => text.replace(/\s+/g, " ").trim();
