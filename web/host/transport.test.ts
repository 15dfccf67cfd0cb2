import { describe, expect, it, vi } from "vitest";
import { BridgeTransport, detectTransport, eventDoor, SseParser, settleAnswer, WindowTransport } from "./transport";

describe("settleAnswer", () => {
  it.each([
    ['{"ok": 5}', 5],
    ['{"ok": null}', null],
    [{ ok: ["a"] }, ["a"]],
  ])("resolves %j", (answer, value) => {
    expect(settleAnswer(answer)).toEqual(value);
  });

  it.each([
    ['{"error": "Command nope not found"}', "Command nope not found"],
    [{ error: "missing key" }, "missing key"],
  ])("rejects %j with the error value unchanged", (answer, error) => {
    expect(() => settleAnswer(answer)).toThrow(error);
    try {
      settleAnswer(answer);
    } catch (e) {
      expect(e).toBe(error);
    }
  });

  it.each(["not json", "[1]", "{}", 7])("refuses a malformed answer %j", (answer) => {
    expect(() => settleAnswer(answer)).toThrow(/Malformed answer/);
  });
});

describe("SseParser", () => {
  it("joins data lines, ignores comments and other fields, and survives split chunks", () => {
    const got: string[] = [];
    const p = new SseParser((d) => got.push(d));
    p.push(': keep-alive\n\nevent: x\ndata: {"event":"a",');
    p.push('"payload":1}\n\ndata:one\r\ndata: two\r');
    p.push("\n\r\n");
    expect(got).toEqual(['{"event":"a","payload":1}', "one\ntwo"]);
  });
});

function fakeResponse(status: number, text: string): Response {
  return new Response(text, { status });
}

function streamResponse(chunks: string[]): Response {
  const enc = new TextEncoder();
  const body = new ReadableStream<Uint8Array>({
    start(c) {
      for (const ch of chunks) c.enqueue(enc.encode(ch));
      c.close();
    },
  });
  return new Response(body, { status: 200 });
}

describe("BridgeTransport", () => {
  it("posts the arguments with the token and settles the answer", async () => {
    const fetchFn = vi.fn(async () => fakeResponse(200, '{"ok":{"path":"/n/a.md"}}'));
    const t = new BridgeTransport("http://127.0.0.1:9", "tok", fetchFn as never);
    await expect(t.invoke("plugin:dialog|open", { options: {} })).resolves.toEqual({ path: "/n/a.md" });
    const [url, init] = fetchFn.mock.calls[0] as unknown as [string, RequestInit];
    expect(url).toBe("http://127.0.0.1:9/invoke/plugin%3Adialog%7Copen");
    expect((init.headers as Record<string, string>).Authorization).toBe("Bearer tok");
    expect(JSON.parse(init.body as string)).toEqual({ options: {} });
  });

  it("rejects with the command's error text, and with a text on network failure", async () => {
    const t1 = new BridgeTransport("", "t", (async () => fakeResponse(200, '{"error":"boom"}')) as never);
    await expect(t1.invoke("x", {})).rejects.toBe("boom");
    const t2 = new BridgeTransport("", "t", (async () => {
      throw new TypeError("Failed to fetch");
    }) as never);
    await expect(t2.invoke("x", {})).rejects.toBe("Failed to fetch");
    const t3 = new BridgeTransport("", "t", (async () => fakeResponse(401, "no")) as never);
    await expect(t3.invoke("x", {})).rejects.toBe("Unauthorized");
  });

  it("delivers streamed events to the listeners of their name until unlisten", async () => {
    let release!: () => void;
    const gate = new Promise<void>((r) => (release = r));
    const fetchFn = vi.fn(async (url: string) => {
      expect(url).toBe("/events");
      return streamResponse([
        'data: {"event":"open-file-request","payload":"/n/A.md"}\n\n',
        'data: {"event":"capture-url","payload":"zudoze://x"}\n\n',
      ]);
    });
    const t = new BridgeTransport("", "t", (async (u: string) => {
      const r = await fetchFn(u);
      await gate;
      return r;
    }) as never, 60_000);
    const opens: unknown[] = [];
    const sub = t.subscribe("open-file-request", (e) => opens.push(e.payload));
    release();
    await sub;
    await vi.waitFor(() => expect(opens).toEqual(["/n/A.md"]));
    expect(fetchFn).toHaveBeenCalledTimes(1);
  });
});

describe("WindowTransport and detection", () => {
  it("posts {cmd, args} and hears events through the global hook", async () => {
    const win: Record<string, unknown> = {};
    const postMessage = vi.fn(async () => '{"ok":"desktop"}');
    const t = new WindowTransport(win as never, { postMessage });
    await expect(t.invoke("app_platform", {})).resolves.toBe("desktop");
    expect(postMessage).toHaveBeenCalledWith({ cmd: "app_platform", args: {} });
    const got: unknown[] = [];
    const un = await t.subscribe("capture-url", (e) => got.push(e.payload));
    (win.__zudozeEvent as (n: string, p: unknown) => void)("capture-url", "zudoze://a");
    (win.__zudozeEvent as (n: string, p: unknown) => void)("other", 1);
    un();
    (win.__zudozeEvent as (n: string, p: unknown) => void)("capture-url", "zudoze://b");
    expect(got).toEqual(["zudoze://a"]);
  });

  it("chooses the transport from what the window carries", async () => {
    const doc = new EventTarget();
    expect(detectTransport({ location: { protocol: "zudoze-app:" }, document: doc } as never).kind).toBe("window");
    // A page elsewhere that merely carries a handler of that name is no window.
    expect(detectTransport({ webkit: { messageHandlers: { zudoze: { postMessage: async () => "" } } } } as never).kind).toBe("none");
    expect(detectTransport({ __ZUDOZE_BRIDGE__: { token: "t" }, location: { origin: "http://x" } } as never).kind).toBe("bridge");
    const none = detectTransport({} as never);
    expect(none.kind).toBe("none");
    await expect(none.invoke("x", {})).rejects.toMatch(/desktop app/);
  });
});

describe("the window's door", () => {
  it("sends each request as an event on the document and matches answers by id", async () => {
    const doc = new EventTarget();
    const seen: { id: number; cmd: string; args: unknown }[] = [];
    doc.addEventListener("zudoze-request", (e) => {
      const m = JSON.parse((e as CustomEvent<string>).detail) as { id: number; cmd: string; args: unknown };
      seen.push(m);
      const answer = (id: number, text: string) =>
        doc.dispatchEvent(new CustomEvent("zudoze-answer", { detail: JSON.stringify({ id, answer: text }) }));
      // Answers in reverse order, one foreign id and one object detail in between.
      if (seen.length === 2) {
        doc.dispatchEvent(new CustomEvent("zudoze-answer", { detail: { id: seen[0].id, answer: '{"ok":"forged"}' } }));
        answer(999, '{"ok":"stray"}');
        answer(seen[1].id, '{"error":"second"}');
        answer(seen[0].id, '{"ok":"first"}');
      }
    });
    const t = new WindowTransport({} as never, eventDoor(doc));
    const first = t.invoke("a", { x: 1 });
    const second = t.invoke("b", {});
    await expect(first).resolves.toBe("first");
    await expect(second).rejects.toBe("second");
    expect(seen.map((m) => [m.cmd, m.args])).toEqual([["a", { x: 1 }], ["b", {}]]);
  });
});

describe("local file addresses", () => {
  it("escapes each segment and keeps the slashes", () => {
    const w = new WindowTransport({} as never, { postMessage: async () => "" });
    expect(w.fileUrl("/n/my pic#1.png").url).toBe("asset://localhost/n/my%20pic%231.png");
    const b = new BridgeTransport("http://127.0.0.1:5", "tok");
    const f = b.fileUrl("/n/ก.png");
    expect(f.url).toBe("http://127.0.0.1:5/asset/n/%E0%B8%81.png");
    expect((f.init.headers as Record<string, string>).Authorization).toBe("Bearer tok");
  });
});
