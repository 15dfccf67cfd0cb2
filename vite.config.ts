import { defineConfig } from "vite";
import react from "@vitejs/plugin-react";

// The page is served from the host's own scheme and from the test bridge's
// loopback address, so every asset is referenced relative to index.html.
export default defineConfig({
  base: "./",
  plugins: [react()],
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
