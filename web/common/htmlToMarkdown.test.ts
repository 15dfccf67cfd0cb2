// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { htmlToMarkdown } from "./htmlToMarkdown";

describe("HTML to Markdown", () => {
  it.each([
    ["heading and list", "<h2>Plan</h2><ul><li>one</li><li>two</li></ul>", "## Plan\n\n-   one\n-   two"],
    ["numbered heading keeps its dot", "<h1>1. Intro</h1>", "# 1. Intro"],
    ["empty heading vanishes", "<h3>  </h3><p>x</p>", "x"],
    ["emphasis and rule", "<p><em>a</em> and <strong>b</strong></p><hr>", "_a_ and **b**\n\n---"],
    ["code with language and backticks", '<pre class="language-js"><code>let a = "``";\n\n</code></pre>', '```js\nlet a = "``";\n```'],
    ["language from the code element", '<pre><code class="lang-py">x = 1</code></pre>', "```py\nx = 1\n```"],
    ["long backtick run grows the fence", "<pre><code>a ```` b</code></pre>", "`````\na ```` b\n`````"],
    ["snake_case stays", "<p>snake_case_name</p>", "snake_case_name"],
    ["a lone underscore stays escaped", "<p>_start</p>", "\\_start"],
    ["strikethrough", "<p><del>gone</del></p>", "~~gone~~"],
    [
      "non-breaking spaces around links and emphasis become spaces",
      '<p>The&nbsp;<a href="http://127.0.0.1/q">quick</a>&nbsp;brown <em>fox</em><span class="Apple-converted-space">\u00a0</span>jumps</p>',
      "The [quick](http://127.0.0.1/q) brown _fox_ jumps",
    ],
    ["a run of them reads as one space", "<p>a&nbsp;&nbsp;&nbsp;b&#160;c</p>", "a b c"],
    ["inside inline code too", "<p><code>a&nbsp;b</code></p>", "`a b`"],
    ["preformatted text keeps them", "<pre><code>a\u00a0\u00a0b</code></pre>", "```\na\u00a0\u00a0b\n```"],
  ])("%s", (_name, html, md) => {
    expect(htmlToMarkdown(html)).toBe(md);
  });

  it("keeps a table cell on one line and escapes pipes", () => {
    const md = htmlToMarkdown("<table><tr><th>A</th><th>B</th></tr><tr><td>x|y</td><td>1. one\n<br>two</td></tr></table>");
    expect(md.split("\n")).toEqual(["| A | B |", "| --- | --- |", "| x\\|y | 1. one<br>two |"]);
  });
});
