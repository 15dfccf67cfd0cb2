// @vitest-environment jsdom
import { JSDOM } from "jsdom";
import { describe, expect, it } from "vitest";
import { buildEmailBody, plainBodyHtml, stripCssUrls, TOO_DEEP_NOTICE } from "./body";
import type { EmailAttachment, EmailMessage } from "./types";

import vectors from "./fixtures/xss-vectors.html?raw";

function message(fields: Partial<EmailMessage>): EmailMessage {
  return {
    format: "eml", subject: "", from: [], to: [], cc: [], bcc: [], replyTo: [], date: null, dateRaw: null,
    messageId: null, headers: [], html: null, text: null, attachments: [], ...fields,
  };
}

const png = (id: string | null): EmailAttachment => ({
  filename: "logo.png", mimeType: "image/png", size: 3, content: new Uint8Array([1, 2, 3]), contentId: id, inline: true,
});

/** Runs the built document with scripts enabled and reports which vectors fired. */
async function scriptsThatRun(html: string): Promise<string[]> {
  const fired: string[] = [];
  const dom = new JSDOM(html, { runScripts: "dangerously" });
  dom.window.addEventListener("message", (e) => fired.push(String((e as MessageEvent).data)));
  for (const el of Array.from(dom.window.document.querySelectorAll("*"))) {
    for (const type of ["error", "load", "toggle", "begin", "start"]) el.dispatchEvent(new dom.window.Event(type));
  }
  await new Promise((r) => setTimeout(r, 20));
  dom.window.close();
  return fired;
}

describe("a hostile body", () => {
  it.each([false, true])("runs no script (web pictures %s)", async (remoteImages) => {
    const { html } = await buildEmailBody(message({ html: vectors }), { remoteImages });
    expect(html).not.toMatch(/<script|javascript:|\son[a-z]+=|<iframe|<object|<embed|<form|<meta http-equiv="refresh|<base/i);
    expect(await scriptsThatRun(html)).toEqual([]);
  });

  it("names no web address that would load while web pictures are off", async () => {
    const { html, remoteImages } = await buildEmailBody(message({ html: vectors }), { remoteImages: false });
    expect(html.match(/LOADHOST\/[a-z-]+/g) ?? []).toEqual([]);
    expect(remoteImages).toBe(1);
    expect(html).toContain('img-src data:;');
  });

  it("with web pictures on, lets only pictures load", async () => {
    const { html } = await buildEmailBody(message({ html: vectors }), { remoteImages: true });
    const left = [...new Set(html.match(/LOADHOST\/[a-z-]+/g) ?? [])].sort();
    expect(left).toEqual([
      "LOADHOST/css-font", "LOADHOST/css-image-set", "LOADHOST/css-inline-quoted", "LOADHOST/css-inline-url",
      "LOADHOST/css-style-url", "LOADHOST/img-src",
    ]);
    // The policy still refuses fonts: only pictures are allowed from the web.
    expect(html).toContain("default-src 'none'; img-src data: https: http:; style-src 'unsafe-inline'; font-src data:");
  });
});

describe("pictures", () => {
  it("shows inline pictures by Content-ID in any case, and drops unknown ones", async () => {
    const { html } = await buildEmailBody(
      message({ html: '<img src="cid:LoGo@X"><img src="cid:missing@x" alt="gone">', attachments: [png("logo@x")] }),
      { remoteImages: false },
    );
    expect(html).toContain('<img src="data:image/png;base64,AQID">');
    expect(html).toContain('<img alt="gone">');
  });

  it.each([
    [false, 3, 3],
    [true, 3, 0],
  ])("web pictures on=%s: counted %i, placeholders %i", async (remoteImages, count, placeholders) => {
    const body = await buildEmailBody(
      message({ html: '<img src="https://a.test/1.png" alt=" Logo "><img src="HTTP://a.test/2"><img src="https://a.test/3">' }),
      { remoteImages },
    );
    expect(body.remoteImages).toBe(count);
    expect(body.html.match(/zudoze-blocked/g)?.length ?? 0).toBe(placeholders === 0 ? 1 : placeholders + 1);
    if (!remoteImages) expect(body.html).toContain('title="Web image not loaded">Image: Logo</span>');
  });
});

describe("documents", () => {
  it("puts the policy first and keeps the message's own styles after ours", async () => {
    const { html } = await buildEmailBody(
      message({ html: "<html><head><style>p{color:red}</style></head><body><p>Hi</p></body></html>" }),
      { remoteImages: false },
    );
    expect(html).toMatch(/^<!doctype html><html><head><meta http-equiv="Content-Security-Policy" content="default-src 'none'; img-src data:; style-src 'unsafe-inline'; font-src data:"><meta charset="utf-8"><style>html,body\{.*<\/style><style>\[data-zudoze-href\]/);
    expect(html.indexOf("p{color:red}")).toBeGreaterThan(html.indexOf("body>:first-child"));
    expect(html).toMatch(/<body><p>Hi<\/p><\/body><\/html>$/);
    expect(html).not.toMatch(/\shref="(?!about:srcdoc#zudoze-link-)/);
  });

  it("shows a plain-text body as written, links without trailing stops", async () => {
    expect(plainBodyHtml('See https://a.test/x?y=1. And <b> "q" & (https://b.test/).')).toBe(
      '<pre class="zudoze-plain">See <a href="https://a.test/x?y=1">https://a.test/x?y=1</a>. And &lt;b&gt; &quot;q&quot; &amp; (<a href="https://b.test/">https://b.test/</a>).</pre>',
    );
    const { html } = await buildEmailBody(message({ text: "a\n\n  b" }), { remoteImages: false });
    expect(html).toContain('<pre class="zudoze-plain">a\n\n  b</pre>');
  });

  it("removes link targets and leaves links nothing to navigate to", async () => {
    const { html } = await buildEmailBody(message({ html: '<a href="https://a.test" target="_blank">a</a>' }), {
      remoteImages: false,
    });
    expect(html).toContain('<a data-zudoze-href="https://a.test" href="about:srcdoc#zudoze-link-1">a</a>');
  });

  it.each([
    ["an image map's area", '<img src="data:image/png;base64,AA" usemap="#m"><map name="m"><area shape="default" href="https://evil.test/area" target="_top"></map>'],
    ["an SVG link by xlink:href", '<svg><a xlink:href="https://evil.test/svg-xlink"><text y="20">x</text></a></svg>'],
    ["an SVG link by href", '<svg><a href="https://evil.test/svg-href"><text y="20">x</text></a></svg>'],
    ["a MathML element with an address", '<math><mtext href="https://evil.test/mathml">x</mtext></math>'],
    ["a MathML root with an address", '<math href="https://evil.test/math-root"><mi>x</mi></math>'],
  ])("%s keeps its address only where the viewer reads it", async (_name, markup) => {
    const { html } = await buildEmailBody(message({ html: markup }), { remoteImages: false });
    const doc = new JSDOM(html).window.document;
    const live = Array.from(doc.querySelectorAll("*")).flatMap((el) =>
      ["href", "xlink:href", "target"].map((a) => el.getAttribute(a)).filter((v) => v !== null && !/^about:srcdoc#zudoze-link-\d+$/.test(v)),
    );
    expect(live).toEqual([]);
    const inert = doc.querySelectorAll("[data-zudoze-href^='https://evil.test/']");
    expect(inert.length).toBe(1);
    expect(inert[0].getAttribute("href")).toBe("about:srcdoc#zudoze-link-1");
  });

  it.each([
    ["style text that an @import removal turns into markup", '<style><@import x;/style><@import x;a href="https://evil.test/over" style="position:fixed;inset:0">x<@import x;/a></style><p>Hi</p>'],
    ["an @import hidden inside another", "<style>@im@import x;port url(https://evil.test/css);</style><p>Hi</p>"],
    ["the same in a head", '<html><head><style><@import x;/style><@import x;a href="https://evil.test/over">x<@import x;/a></style></head><body><p>Hi</p></body></html>'],
  ])("%s gives no live link and loads nothing", async (_name, markup) => {
    const { html } = await buildEmailBody(message({ html: markup }), { remoteImages: false });
    const doc = new JSDOM(html).window.document;
    expect(Array.from(doc.querySelectorAll("[href]:not([data-zudoze-href])")).map((e) => e.getAttribute("href"))).toEqual([]);
    expect(Array.from(doc.querySelectorAll("[data-zudoze-href]")).map((e) => e.getAttribute("data-zudoze-href"))).toEqual([]);
    expect(html).not.toMatch(/evil\.test/);
    expect(doc.body.textContent).toContain("Hi");
  });

  it.each([
    ["a{background:url(http://x.test/a)}", "a{background:none}"],
    ["a{background:url( 'data:image/png;base64,AA' )}", "a{background:url( 'data:image/png;base64,AA' )}"],
    ["@import 'http://x.test/s.css'; p{}", " p{}"],
  ])("style %j -> %j", (css, out) => expect(stripCssUrls(css)).toBe(out));
});

describe("a body nested beyond reason", () => {
  const deep = (n: number) => "<div>".repeat(n) + "Deep &amp; words" + "</div>".repeat(n);

  it.each([
    ["with a text part", { html: deep(60_000), text: "The plain words" }, "The plain words"],
    ["without one", { html: deep(60_000), text: null }, "Deep &amp; words"],
    ["of unclosed elements", { html: "<span>".repeat(60_000) + "Deep &amp; words", text: null }, "Deep &amp; words"],
  ])("shows the notice and the message's text %s", async (_, fields, words) => {
    const { html } = await buildEmailBody(message(fields), { remoteImages: false });
    expect(html).toContain(TOO_DEEP_NOTICE.slice(0, 12));
    expect(html).toContain(words);
    expect(html).not.toContain("<div>");
  });

  it.each([
    ["a table layout", "<table><tr><td>".repeat(60) + "cell" + "</td></tr></table>".repeat(60)],
    ["many unclosed paragraphs and list items", "<p>a".repeat(500) + "<ul>" + "<li>b".repeat(500) + "</ul>"],
    ["deep but within reason", "<div>".repeat(300) + "x" + "</div>".repeat(300)],
  ])("keeps %s", async (_, body) => {
    const { html } = await buildEmailBody(message({ html: body }), { remoteImages: false });
    expect(html).not.toContain(TOO_DEEP_NOTICE.slice(0, 12));
  });
});
