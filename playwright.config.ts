import { defineConfig } from "@playwright/test";

// Page flows run in Debian's Chromium against the test bridge, which serves
// the built page and answers with the real native commands.
export default defineConfig({
  testDir: "e2e",
  testMatch: /.*\.spec\.ts$/,
  timeout: 60_000,
  expect: { timeout: 10_000 },
  fullyParallel: true,
  // A page flow that fails once under load is run again and reported as flaky.
  retries: 1,
  workers: process.env.CI ? 3 : 4,
  reporter: [["list"], ["json", { outputFile: "build/e2e-results.json" }]],
  outputDir: "build/e2e-artifacts",
  use: {
    browserName: "chromium",
    headless: true,
    viewport: { width: 1280, height: 800 },
    launchOptions: {
      executablePath: process.env.ZUDOZE_CHROMIUM ?? "/usr/bin/chromium",
      args: [
        "--no-sandbox",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
      ],
    },
    screenshot: "only-on-failure",
    trace: "off",
  },
});
