// A test bridge per test: the real native commands over loopback HTTP, with a
// fresh data folder, home and trash, and the page already loaded from it.
import { test as base, expect, type Page } from "@playwright/test";
import { spawn, type ChildProcess } from "node:child_process";
import { mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import { join, resolve } from "node:path";
import { fileURLToPath } from "node:url";
import { createInterface } from "node:readline";

export type BridgeEvent = { event: string; payload: unknown };
export type Answer = { ok?: unknown; error?: unknown };

export class Bridge {
  readonly events: BridgeEvent[] = [];
  private abort = new AbortController();

  constructor(
    readonly url: string,
    readonly token: string,
    readonly dataDir: string,
    readonly home: string,
    private readonly proc: ChildProcess,
  ) {}

  private headers(): Record<string, string> {
    return { Authorization: `Bearer ${this.token}`, "Content-Type": "application/json" };
  }

  async invoke(cmd: string, args: Record<string, unknown> = {}): Promise<Answer> {
    const res = await fetch(`${this.url}/invoke/${encodeURIComponent(cmd)}`, {
      method: "POST",
      headers: this.headers(),
      body: JSON.stringify(args),
    });
    return (await res.json()) as Answer;
  }

  /** Raw request, for status and malformed-body cases. */
  async post(path: string, body: string, auth = true): Promise<Response> {
    return fetch(`${this.url}${path}`, {
      method: "POST",
      headers: auth ? this.headers() : { "Content-Type": "application/json" },
      body,
    });
  }

  async queueDialog(answer: unknown): Promise<void> {
    const res = await this.post("/test/dialog", JSON.stringify(answer));
    if (!res.ok) throw new Error(`queueing a dialog answer failed: ${res.status}`);
  }

  async emit(event: string, payload: unknown): Promise<void> {
    await this.post("/test/emit", JSON.stringify({ event, payload }));
  }

  async launched(): Promise<[string, string][]> {
    const res = await fetch(`${this.url}/test/launched`, { headers: this.headers() });
    return (await res.json()) as [string, string][];
  }

  /** Collects the bridge's events; resolves once the stream is open. */
  async listen(): Promise<void> {
    const res = await fetch(`${this.url}/events`, { headers: this.headers(), signal: this.abort.signal });
    if (!res.body) throw new Error("no event stream");
    const reader = res.body.getReader();
    const decoder = new TextDecoder();
    let buffer = "";
    let opened!: () => void;
    const open = new Promise<void>((r) => (opened = r));
    void (async () => {
      try {
        for (;;) {
          const { value, done } = await reader.read();
          if (done) break;
          buffer += decoder.decode(value, { stream: true });
          let idx: number;
          while ((idx = buffer.indexOf("\n\n")) >= 0) {
            const block = buffer.slice(0, idx);
            buffer = buffer.slice(idx + 2);
            if (block.startsWith(": open")) opened();
            for (const line of block.split("\n"))
              if (line.startsWith("data: ")) this.events.push(JSON.parse(line.slice(6)) as BridgeEvent);
          }
        }
      } catch {
        /* stream closed */
      }
    })();
    await open;
  }

  async waitForEvent(name: string, timeoutMs = 15_000): Promise<BridgeEvent> {
    const start = Date.now();
    for (;;) {
      const found = this.events.find((e) => e.event === name);
      if (found) return found;
      if (Date.now() - start > timeoutMs) throw new Error(`no "${name}" event within ${timeoutMs} ms`);
      await new Promise((r) => setTimeout(r, 50));
    }
  }

  /** Ends this bridge and starts the program again on the same home and data. */
  async restart(args: string[] = []): Promise<Bridge> {
    await this.end();
    const next = await startBridge(args, this.home);
    await next.listen();
    return next;
  }

  private async end(): Promise<void> {
    this.abort.abort();
    if (this.proc.exitCode !== null || this.proc.signalCode !== null) return;
    const exited = new Promise((r) => this.proc.once("exit", r));
    this.proc.kill("SIGTERM");
    await Promise.race([exited, new Promise((r) => setTimeout(r, 2000))]);
    if (this.proc.exitCode === null && this.proc.signalCode === null) this.proc.kill("SIGKILL");
  }

  async stop(): Promise<void> {
    await this.end();
    rmSync(this.home, { recursive: true, force: true });
  }
}

const root = resolve(fileURLToPath(new URL(".", import.meta.url)), "..");
export const bridgeBinary =
  process.env.ZUDOZE_BRIDGE ?? join(root, "build", "src", "host", "zudoze-test-bridge");

/**
 * Starts a bridge; `args` are the app's own file and link arguments, `reuseHome` a home kept from an earlier
 * bridge, `env` extra variables (native settings such as the Drive endpoints).
 */
export async function startBridge(args: string[] = [], reuseHome?: string, env: Record<string, string> = {}): Promise<Bridge> {
  const home = reuseHome ?? mkdtempSync(join(tmpdir(), "zudoze-e2e-"));
  const dataDir = join(home, "data", "com.diridedovu.zudoze");
  const proc = spawn(bridgeBinary, ["--port", "0", "--data-dir", dataDir, "--dist", join(root, "dist"), ...args], {
    env: {
      ...process.env,
      HOME: home,
      XDG_DATA_HOME: join(home, "data"),
      XDG_CONFIG_HOME: join(home, "config"),
      XDG_CACHE_HOME: join(home, "cache"),
      // Updates are looked for on this machine only: a closed port.
      ZUDOZE_UPDATER_ENDPOINT: "http://127.0.0.1:9/latest.json",
      ...env,
    },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const first = await new Promise<string>((resolveLine, reject) => {
    const rl = createInterface({ input: proc.stdout! });
    rl.once("line", (line) => resolveLine(line));
    proc.once("exit", (code) => reject(new Error(`bridge exited with ${code}`)));
  });
  const m = /^bridge listening on (http:\/\/127\.0\.0\.1:\d+) token ([0-9a-f]+)$/.exec(first);
  if (!m) throw new Error(`unexpected first line from the bridge: ${first}`);
  return new Bridge(m[1], m[2], dataDir, home, proc);
}

type Fixtures = { bridge: Bridge; bridgeArgs: string[]; firstStart: boolean; page: Page };

export const test = base.extend<Fixtures>({
  bridgeArgs: [[], { option: true }],
  /** A first start opens the tips tour; other tests start as a returning user. */
  firstStart: [false, { option: true }],
  bridge: async ({ bridgeArgs }, use) => {
    const bridge = await startBridge(bridgeArgs);
    await bridge.listen();
    await use(bridge);
    await bridge.stop();
  },
  page: async ({ page, bridge, firstStart }, use) => {
    if (!firstStart) {
      await page.addInitScript(() => {
        if (!localStorage.getItem("zudoze.tips.lastVersion")) localStorage.setItem("zudoze.tips.lastVersion", "0");
      });
    }
    await page.goto(bridge.url + "/");
    await use(page);
  },
});

export { expect };
