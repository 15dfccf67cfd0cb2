import { existsSync, readFileSync } from "node:fs";
import { createRequire } from "node:module";
import { resolve } from "node:path";
import { defineConfig, type Plugin } from "vite";
import react from "@vitejs/plugin-react";

// The page's icon is the application icon's 256-pixel picture, kept once in
// icons/ and copied into the build as "logo.png".
function pageIcon(): Plugin {
  const source = resolve(__dirname, "icons", "128x128@2x.png");
  return {
    name: "zudoze-page-icon",
    apply: "build",
    generateBundle() {
      if (!existsSync(source)) return;
      this.emitFile({ type: "asset", fileName: "logo.png", source: readFileSync(source) });
    },
  };
}

// Workers have no document: the Markdown parser's entity decoder is taken in
// its table form there rather than the form that asks the document.
function workerEntityDecoder(): Plugin {
  const table = createRequire(import.meta.url).resolve("decode-named-character-reference");
  return {
    name: "zudoze-worker-entity-decoder",
    enforce: "pre",
    resolveId(id) {
      return id === "decode-named-character-reference" ? table : null;
    },
  };
}

// The page is served from the host's own scheme and from the test bridge's
// loopback address, so every asset is referenced relative to index.html.
export default defineConfig({
  base: "./",
  plugins: [react(), pageIcon()],
  worker: { plugins: () => [workerEntityDecoder()] },
  build: {
    outDir: "dist",
    assetsDir: "assets",
    emptyOutDir: true,
    target: "es2022",
    chunkSizeWarningLimit: 4096,
  },
  server: {
    port: 1420,
    strictPort: false,
  },
});
