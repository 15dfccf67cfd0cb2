import { describe, expect, it } from "vitest";
import { escapeHtml } from "./html";

describe("escapeHtml", () => {
  it.each([
    ["plain text stays", "Plain ไทย text", "Plain ไทย text"],
    ["markup", "<script>x</script>", "&lt;script&gt;x&lt;/script&gt;"],
    ["an ampersand first, so entities are not read twice", "&lt; & >", "&amp;lt; &amp; &gt;"],
    ["a quote that would end an attribute", 'a" onload="x', "a&quot; onload=&quot;x"],
  ])("%s", (_, text, want) => expect(escapeHtml(text)).toBe(want));
});
