import { defineConfig } from "vitest/config";
import react from "@vitejs/plugin-react";

// Plain logic runs in Node; component tests (.tsx) get a DOM from jsdom.
export default defineConfig({
  plugins: [react()],
  test: {
    projects: [
      {
        extends: true,
        test: {
          name: "logic",
          include: ["web/**/*.test.ts"],
          environment: "node",
        },
      },
      {
        extends: true,
        test: {
          name: "dom",
          include: ["web/**/*.test.tsx"],
          environment: "jsdom",
        },
      },
    ],
  },
});
