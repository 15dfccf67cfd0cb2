// @vitest-environment jsdom
import { describe, expect, it } from "vitest";
import { convertEmailToNote, pictureFileParts, type ConvertServices } from "./convert";
import { dateLines, hiddenPeople, initials } from "./display";
import { authLine, collapseBlankRuns, emailToMarkdown, formatEmailDate } from "./toMarkdown";
import type { EmailAttachment, EmailMessage } from "./types";

function message(fields: Partial<EmailMessage>): EmailMessage {
  return {
    format: "eml", subject: "Hello", from: [{ name: "Ann", address: "ann@a.test" }], to: [{ name: "", address: "bo@b.test" }],
    cc: [], bcc: [], replyTo: [], date: null, dateRaw: null, messageId: null, headers: [], html: null, text: "", attachments: [],
    ...fields,
  };
}

const file = (filename: string, mimeType: string, size: number, contentId: string | null = null): EmailAttachment => ({
  filename, mimeType, size, content: new Uint8Array(size), contentId, inline: false,
});

const opts = (saveImage = async (a: EmailAttachment) => `assets/${a.filename}`) => ({
  auth: null, original: { link: "mail.eml" }, sha256: "ab".repeat(32), saveImage,
});

describe("message to Markdown", () => {
  it("writes the particulars, the body and the attachments in order", async () => {
    const md = await emailToMarkdown(
      message({
        subject: "  Q3 | plan  ",
        cc: [{ name: "Cy", address: "cy@c.test" }],
        bcc: [{ name: "Secret", address: "s@s.test" }],
        dateRaw: "yesterday\r\nmorning",
        messageId: "<id@a.test>",
        html: '<p>Hi <b>there</b></p><p><img src="cid:Pic@A"><img src="cid:pic@a"></p>',
        attachments: [file("pic.png", "image/png", 3, "pic@a"), file("photo.jpg", "image/jpeg", 5), file("plan.pdf", "application/pdf", 2 * 1048576)],
      }),
      { ...opts(), auth: { spf: "pass", dkim: "fail", dmarc: "none", by: "mx.a.test" } },
    );
    expect(md).toBe(
      [
        "# Q3 | plan",
        "",
        "| | |",
        "|---|---|",
        "| From | Ann <ann@a.test> |",
        "| To | bo@b.test |",
        "| Cc | Cy <cy@c.test> |",
        "| Date | yesterday morning |",
        "| Message-ID | `<id@a.test>` |",
        "| Sender checks | SPF pass · DKIM FAIL · DMARC none (by mx.a.test) |",
        "| Original | [mail.eml](<mail.eml>) |",
        `| SHA-256 | \`${"ab".repeat(32)}\` |`,
        "",
        "---",
        "",
        "Hi **there**",
        "",
        "![](assets/pic.png)![](assets/pic.png)",
        "",
        "## Attachments",
        "",
        "![photo.jpg](assets/photo.jpg)",
        "",
        "- plan.pdf (2.0 MB, in the original email)",
        "",
      ].join("\n"),
    );
  });

  it.each([
    ["an empty subject", message({ subject: "  " }), "# (no subject)\n"],
    ["a pipe in an address", message({ from: [{ name: "A|B", address: "ab@a.test" }] }), "| From | A\\|B <ab@a.test> |"],
    ["no sender checks", message({}), "| Sender checks | No record (the receiving server did not add Authentication-Results) |"],
    ["a remote picture with alt text", message({ html: '<p><img src="https://t.test/l.png" alt=" Logo "> x</p>' }), "(image: Logo) x"],
    ["a remote picture without alt text", message({ html: '<p>a<img src="https://t.test/l.png">b</p>' }), "\n\nab\n"],
    ["a link that names another site", message({ html: '<a href="https://evil.test/x">bank.example</a>' }), "[bank.example](https://evil.test/x) (⚠ link goes to evil.test)"],
    ["a script link", message({ html: '<a href="javascript:alert(1)">open</a> me' }), "\n\nopen me\n"],
    ["a relative link", message({ html: '<a href="/x">rel</a>' }), "\n\nrel\n"],
    ["a plain text body, unescaped", message({ text: "  *not* emphasis_\n# not a heading  " }), "---\n\n*not* emphasis_\n# not a heading\n"],
    ["a data picture", message({ html: '<img src="data:image/png;base64,AA==" alt="d">' }), "![d](data:image/png;base64,AA==)"],
    ["Reply-To", message({ replyTo: [{ name: "", address: "r@a.test" }] }), "| Reply-To | r@a.test |"],
  ])("%s", async (_what, m, expected) => {
    expect(await emailToMarkdown(m, opts())).toContain(expected);
  });

  it("names the original by path when the note lies elsewhere, and writes no Bcc", async () => {
    const md = await emailToMarkdown(message({ bcc: [{ name: "S", address: "s@s.test" }] }), {
      ...opts(), original: { path: "/mail/in box/a.eml" },
    });
    expect(md).toContain("| Original | `/mail/in box/a.eml` |");
    expect(md).not.toContain("s@s.test");
  });

  it("ends an empty note with the rule and two empty lines", async () => {
    expect(await emailToMarkdown(message({ text: null }), opts())).toMatch(/\n---\n\n\n$/);
  });

  it.each([
    ["its text part", "The plain words", "The plain words"],
    ["the words of its markup", null, "Deep & words"],
  ])("writes a body nested beyond reason as %s", async (_, text, words) => {
    const html = "<div>".repeat(60_000) + "Deep &amp; words" + "</div>".repeat(60_000);
    const md = await emailToMarkdown(message({ html, text }), opts());
    expect(md).toContain(words);
    expect(md).not.toContain("<div>");
  });

  it("keeps blank-line runs inside code blocks and cuts them elsewhere", async () => {
    const md = await emailToMarkdown(
      message({ html: "<p>a</p><br><br><br><p>b</p><pre><code class=\"language-py\">x = 1\n\n\n\ny = 2\n</code></pre>" }),
      opts(),
    );
    expect(md).toContain("```py\nx = 1\n\n\n\ny = 2\n```");
    expect(md).not.toMatch(/a\n\n\n/);
  });

  it.each([
    ["a\n\n\n\nb", "a\n\nb"],
    ["```\nx\n\n\n\ny\n```\n\n\n\nz", "```\nx\n\n\n\ny\n```\n\nz"],
    ["~~~~\n\n\n\n```\n\n\n~~~~\n\n\n", "~~~~\n\n\n\n```\n\n\n~~~~\n\n"],
    ["```\nunclosed\n\n\n\n", "```\nunclosed\n\n\n\n"],
  ])("blank runs %j", (text, out) => expect(collapseBlankRuns(text)).toBe(out));

  it("stores each picture once however often the body shows it", async () => {
    const calls: string[] = [];
    await emailToMarkdown(
      message({ html: '<img src="cid:a"><img src="cid:A">', attachments: [file("a.png", "image/png", 2, "a")] }),
      opts(async (a) => (calls.push(a.filename), `assets/${a.filename}`)),
    );
    expect(calls).toEqual(["a.png"]);
  });
});

describe("dates, checks and initials", () => {
  it.each([
    [null, null, ""],
    [null, "Someday", "Someday"],
  ])("formatEmailDate(%j, %j)", (iso, raw, out) => expect(formatEmailDate(iso, raw)).toBe(out));

  it("writes the viewer's own zone offset", () => {
    const text = formatEmailDate("2024-03-05T10:00:00.000Z", "x", "en-GB");
    const minutes = -new Date("2024-03-05T10:00:00.000Z").getTimezoneOffset();
    const sign = minutes >= 0 ? "+" : "-";
    const hh = String(Math.floor(Math.abs(minutes) / 60)).padStart(2, "0");
    expect(text).toMatch(new RegExp(`^5 Mar 2024, \\d\\d:\\d\\d \\(UTC\\${sign}${hh}:\\d\\d\\)$`));
  });

  it.each([
    [null, "No record (the receiving server did not add Authentication-Results)"],
    [{ spf: "pass", dkim: "pass", dmarc: "pass", by: null }, "SPF pass · DKIM pass · DMARC pass"],
    [{ spf: "fail", dkim: "none", dmarc: "fail", by: "mx.test" }, "SPF FAIL · DKIM none · DMARC FAIL (by mx.test)"],
  ] as const)("authLine %j", (c, out) => expect(authLine(c)).toBe(out));

  it.each([
    [{ name: "Ann Lee", address: "a@x" }, "AL"],
    [{ name: "", address: "john.smith@x.test" }, "JS"],
    [{ name: '"<Madonna>"', address: "" }, "MA"],
    [{ name: "mary-jane watson", address: "" }, "MJ"],
    [{ name: "", address: "" }, "?"],
    [undefined, "?"],
    [{ name: "ก้อง ไก่", address: "" }, "กไ"],
  ])("initials of %j", (a, out) => expect(initials(a)).toBe(out));

  it.each([
    [null, null, { main: "No date", second: null }],
    [null, "Tuesday-ish", { main: "Tuesday-ish", second: null }],
  ])("date lines without a date", (iso, raw, out) => expect(dateLines(iso, raw, new Date())).toEqual(out));

  it.each([
    ["2024-03-05T10:00:00.000Z", "2024-03-05T12:00:00.000Z", "today"],
    ["2024-03-04T10:00:00.000Z", "2024-03-05T10:00:00.000Z", "yesterday"],
    ["2024-03-01T10:00:00.000Z", "2024-03-05T10:00:00.000Z", "4 days ago"],
    ["2024-03-06T10:00:00.000Z", "2024-03-05T10:00:00.000Z", "tomorrow"],
  ])("relative day of %s seen at %s", (iso, now, rel) => {
    const lines = dateLines(iso, null, new Date(now), "en");
    expect(lines.second).toMatch(new RegExp(`^UTC[+-]\\d\\d:\\d\\d · ${rel}$`));
    expect(lines.main).toMatch(/2024/);
  });

  it("folds people beyond three To and two of the others", () => {
    const n = (k: number) => Array.from({ length: k }, (_, i) => ({ name: "", address: `${i}@x` }));
    expect(hiddenPeople({ to: n(8), cc: n(3), bcc: [], replyTo: n(1) })).toBe(6);
  });
});

describe("convert to note", () => {
  function fakeServices(failWrite: boolean) {
    const files = new Map<string, number>();
    const removed: string[] = [];
    const services: ConvertServices = {
      saveImage: async (dir, data, stem) => {
        if (stem === "broken") throw new Error("Disk full");
        const name = `${stem}.${data.ext}`;
        files.set(`${dir}/${name}`, data.bytes.length);
        return name;
      },
      writeText: async (path, content) => {
        if (failWrite) throw new Error("Permission denied");
        files.set(path, content.length);
      },
      removeFile: async (path) => {
        removed.push(path);
        files.delete(path);
      },
    };
    return { services, files, removed };
  }
  const pictures = message({
    html: '<img src="cid:one"><img src="cid:two">',
    attachments: [file("one.png", "image/png", 2, "one"), file("broken.png", "image/png", 2, "two")],
  });

  it("removes the pictures it stored when a later picture fails", async () => {
    const { services, files, removed } = fakeServices(false);
    await expect(convertEmailToNote(pictures, "/m/a.eml", "/notes/a.md", "00", null, services)).rejects.toThrow("Disk full");
    expect(removed).toEqual(["/notes/assets/one.png"]);
    expect([...files.keys()]).toEqual([]);
  });

  it("removes the pictures when the note cannot be written", async () => {
    const { services, files, removed } = fakeServices(true);
    const m = message({ html: '<img src="cid:one">', attachments: [file("one.png", "image/png", 2, "one")] });
    await expect(convertEmailToNote(m, "/m/a.eml", "/notes/a.md", "00", null, services)).rejects.toThrow("Permission denied");
    expect(removed).toEqual(["/notes/assets/one.png"]);
    expect(files.size).toBe(0);
  });

  it("links the e-mail by name beside it, by path elsewhere", async () => {
    const { services, files } = fakeServices(false);
    const texts: string[] = [];
    services.writeText = async (p, c) => void (texts.push(c), files.set(p, 1));
    await convertEmailToNote(message({}), "/M/Box/a.eml", "/m/box/a.md", "00", null, services);
    await convertEmailToNote(message({}), "C:\\Mail\\a.eml", "D:\\Notes\\a.md", "00", null, services);
    expect(texts[0]).toContain("| Original | [a.eml](<a.eml>) |");
    expect(texts[1]).toContain("| Original | `C:\\Mail\\a.eml` |");
  });

  it.each([
    [{ filename: "Photo.JPEG", mimeType: "image/png" }, { stem: "Photo", ext: "jpg" }],
    [{ filename: "noext", mimeType: "image/gif" }, { stem: "noext", ext: "gif" }],
    [{ filename: ".png", mimeType: "image/png" }, { stem: "email-image", ext: "png" }],
    [{ filename: "x", mimeType: "" }, { stem: "x", ext: "png" }],
  ])("stores %j as %j", (a, parts) => expect(pictureFileParts(a)).toEqual(parts));
});
