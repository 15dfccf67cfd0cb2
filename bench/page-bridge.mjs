// What the page benchmarks share: the test bridge on loopback and Debian's
// Chromium, started for one run, and the keystroke-to-paint probe.
import { spawn } from "node:child_process";
import { existsSync } from "node:fs";
import { dirname, join, resolve } from "node:path";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";

export const root = resolve(dirname(fileURLToPath(import.meta.url)), "..");
const bridgeBinary = process.env.ZUDOZE_BRIDGE ?? join(root, "build", "src", "host", "zudoze-test-bridge");

export function checkBuilt() {
  if (!existsSync(bridgeBinary)) throw new Error(`test bridge not found at ${bridgeBinary} (set ZUDOZE_BRIDGE)`);
  if (!existsSync(join(root, "dist", "index.html"))) throw new Error("dist/ missing: run `npm run build` first");
}

export async function startBridge(home) {
  const proc = spawn(bridgeBinary, ["--port", "0", "--data-dir", join(home, "data"), "--dist", join(root, "dist")], {
    env: { ...process.env, HOME: home, XDG_DATA_HOME: join(home, "xdg") },
    stdio: ["ignore", "pipe", "inherit"],
  });
  const first = await new Promise((ok, fail) => {
    createInterface({ input: proc.stdout }).once("line", ok);
    proc.once("exit", (c) => fail(new Error(`bridge exited with ${c}`)));
  });
  const m = /^bridge listening on (\S+) token (\S+)$/.exec(first);
  if (!m) throw new Error(`unexpected bridge line: ${first}`);
  return { proc, url: m[1], token: m[2] };
}

export function launchChromium() {
  return chromium.launch({
    executablePath: process.env.ZUDOZE_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking"],
  });
}

/** A page of the app as a returning user sees it: no tips tour over it. */
export async function newAppPage(browser, options = { viewport: { width: 1280, height: 800 } }) {
  const page = await browser.newPage(options);
  await page.addInitScript(() => {
    if (!localStorage.getItem("zudoze.tips.lastVersion")) localStorage.setItem("zudoze.tips.lastVersion", "0");
  });
  return page;
}

/** Median and 95th percentile of a list of times. */
export const stats = (xs) => {
  const s = [...xs].sort((a, b) => a - b);
  const at = (q) => s[Math.min(s.length - 1, Math.floor(q * (s.length - 1)))];
  return { median: at(0.5), p95: at(0.95) };
};

/** Installs the latency probe: key event time to the frame after the change is painted, in window.__lat. */
export async function armProbe(page) {
  await page.evaluate(() => {
    window.__lat = [];
    if (window.__probe) return;
    window.__probe = true;
    window.addEventListener(
      "keydown",
      (e) => {
        const t0 = e.timeStamp;
        requestAnimationFrame(() => setTimeout(() => window.__lat.push(performance.now() - t0), 0));
      },
      true,
    );
  });
}

export const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor((xs.length - 1) / 2)];
