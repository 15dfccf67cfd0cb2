import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test, expect, startBridge } from "./fixtures";

test("a command answers through the bridge, with the framework's texts for bad requests", async ({ bridge }) => {
  expect(await bridge.invoke("app_platform")).toEqual({ ok: "desktop" });
  expect(await bridge.invoke("filter_supported_paths", { paths: ["a.md", "b.png", "a.md"] })).toEqual({
    ok: ["a.md", "a.md"],
  });
  expect(await bridge.invoke("kb_list ")).toEqual({ error: "Command kb_list  not found" });
  expect(await bridge.invoke("filter_supported_paths", { paths: ["a.md", 5] })).toEqual({
    error:
      "invalid args `paths` for command `filter_supported_paths`: invalid type: integer `5`, expected a string",
  });
  const malformed = await bridge.post("/invoke/filter_supported_paths", "{not json");
  expect(await malformed.json()).toEqual({
    error:
      "invalid args `paths` for command `filter_supported_paths`: command filter_supported_paths expected a value " +
      "for key paths but the IPC call used a bytes payload",
  });
  const unauthorised = await bridge.post("/invoke/app_platform", "{}", false);
  expect(unauthorised.status).toBe(401);
});

test("the page takes its hand-off, then a second launch arrives as an event", async ({ bridge, page }) => {
  // The page takes the pending opens once its listeners are in place; from
  // then on, files handed over become events.
  await expect
    .poll(async () => (await bridge.invoke("take_pending_open")).ok, { timeout: 15_000 })
    .toEqual([]);
  const note = join(bridge.home, "later.md");
  writeFileSync(note, "# Later\n");
  await bridge.post("/test/second-instance", JSON.stringify({ args: ["zudoze", "later.md"], cwd: bridge.home }));
  const event = await bridge.waitForEvent("open-file-request");
  expect(event.payload).toBe(note);
  // The page itself is served by the bridge and talks to it with its token.
  const answer = await page.evaluate(async () => {
    const token = (window as unknown as { __ZUDOZE_BRIDGE__: { token: string } }).__ZUDOZE_BRIDGE__.token;
    const res = await fetch("/invoke/app_platform", { method: "POST", headers: { Authorization: `Bearer ${token}` }, body: "{}" });
    return res.json();
  });
  expect(answer).toEqual({ ok: "desktop" });
});

test("start-up arguments: the first file is the initial file, the rest are queued", async () => {
  const dir = mkdtempSync(join(tmpdir(), "zudoze-args-"));
  const first = join(dir, "a.md");
  const second = join(dir, "b.md");
  writeFileSync(first, "alpha");
  writeFileSync(second, "beta");
  const b = await startBridge([first, "zudoze://new?content=x", second, join(dir, "c.png")]);
  try {
    expect(await b.invoke("open_initial_file")).toEqual({ ok: { path: first, content: "alpha" } });
    expect(await b.invoke("take_pending_capture")).toEqual({ ok: ["zudoze://new?content=x"] });
    expect(await b.invoke("take_pending_open")).toEqual({ ok: [second] });
    expect(await b.invoke("take_pending_open")).toEqual({ ok: [] });
  } finally {
    await b.stop();
    rmSync(dir, { recursive: true, force: true });
  }
});

test("the bridge answers only requests addressed to it on loopback", async ({ bridge }) => {
  const { request } = await import("node:http");
  const port = new URL(bridge.url).port;
  const get = (host: string) =>
    new Promise<{ status: number; body: string }>((resolve, reject) => {
      const req = request({ host: "127.0.0.1", port, path: "/", headers: { Host: host } }, (res) => {
        let body = "";
        res.on("data", (c) => (body += c));
        res.on("end", () => resolve({ status: res.statusCode ?? 0, body }));
      });
      req.on("error", reject);
      req.end();
    });
  // A rebinding page's name, or the right name on another port: no page, no token.
  for (const host of [`rebound.example:${port}`, "127.0.0.1:1", "localhost"]) {
    const res = await get(host);
    expect(res.status, host).toBe(421);
    expect(res.body).not.toContain(bridge.token);
  }
  for (const host of [`127.0.0.1:${port}`, `localhost:${port}`]) {
    const res = await get(host);
    expect(res.status, host).toBe(200);
    expect(res.body).toContain(bridge.token);
  }
});
