// @vitest-environment jsdom
import { afterEach, describe, expect, it } from "vitest";
import { setTransportForTests } from "../host";
import { buildPrintDocument } from "./printDocument";

/** A window transport whose HTTP plugin answers each request for a URL with the next of its bodies. */
function fakeWeb(bodies: Record<string, string[]>) {
  const asked: string[] = [];
  let nextRid = 1;
  const pending = new Map<number, string>();
  setTransportForTests({
    kind: "window",
    fileUrl: (p: string) => ({ url: `local-test://${p}`, init: {} }),
    subscribe: async () => () => undefined,
    invoke: async (cmd: string, args: Record<string, unknown>) => {
      if (cmd === "plugin:http|fetch") {
        const url = (args.clientConfig as { url: string }).url;
        asked.push(url);
        if (!bodies[url]?.length) throw new Error("refused");
        pending.set(nextRid, url);
        return nextRid++;
      }
      const url = pending.get(args.rid as number) ?? "";
      if (cmd === "plugin:http|fetch_send")
        return { status: 200, statusText: "", url: "", headers: [["content-type", "image/svg+xml"]], rid: args.rid };
      if (cmd === "plugin:http|fetch_read_body") return { data: btoa(bodies[url].shift()!), done: true };
      return null;
    },
  } as never);
  return asked;
}

afterEach(() => setTransportForTests(null as never));

describe("web pictures in the document the PDF views print", () => {
  it("are fetched once and carried inside, so every view has the same bytes", async () => {
    const chart = "http://127.0.0.1:9/chart.svg";
    const asked = fakeWeb({ [chart]: ['<svg height="2400"/>', '<svg height="10"/>'] });
    const note = `![a](${chart})\n\ntext\n\n![b](${chart})\n\n![gone](http://127.0.0.1:9/missing.png)\n`;
    const { html } = await buildPrintDocument(note, null, "T", "markdown", "refer");
    expect(asked.filter((u) => u === chart)).toHaveLength(1);
    const sources = [...html.matchAll(/<img[^>]*>/g)].map((m) => /src="([^"]*)"/.exec(m[0])?.[1] ?? null);
    const inline = `data:image/svg+xml;base64,${btoa('<svg height="2400"/>')}`;
    expect(sources).toEqual([inline, inline, null]);
    expect(html).not.toContain("127.0.0.1");
  });
});
