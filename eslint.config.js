// Lint for the page (web/) and its browser tests (e2e/). `npm run lint` runs it;
// scripts/lint.sh runs it with clang-format's check of the native sources.
import { readdirSync } from "node:fs";
import js from "@eslint/js";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

// The page's layers. Shared layers are the ground every feature stands on and
// import no feature. Every other folder of web/ is a feature, with an index.ts
// as its only door: from outside it, nothing imports its inner files. A new
// folder is a feature and gets its zone without an edit here. The shell is the
// feature that composes the others; only the page's entry (web/main.tsx) imports it.
export const SHARED_LAYERS = ["host", "files", "common", "ui", "styles", "types"];
export const FEATURES = readdirSync(new URL("web", import.meta.url), { withFileTypes: true })
  .filter((entry) => entry.isDirectory() && !SHARED_LAYERS.includes(entry.name))
  .map((entry) => entry.name)
  .sort();
const webDir = (name) => `web/${name}`;

/** One zone per feature: everything outside it may import its index and nothing else. */
const featureZones = FEATURES.map((feature) => ({
  target: ["web/main.tsx", ...[...SHARED_LAYERS, ...FEATURES].filter((n) => n !== feature).map(webDir)],
  from: webDir(feature),
  except: ["./index.ts"],
  message: `Import ${webDir(feature)} through its index.ts.`,
}));
/** The shared layers sit below every feature, index or not. */
const sharedZone = {
  target: SHARED_LAYERS.map(webDir),
  from: FEATURES.map(webDir),
  message: "Shared layers (host, files, common, ui) import no feature: move what they need down, or let the feature hand it in.",
};
const shellZone = {
  target: FEATURES.filter((n) => n !== "shell").map(webDir),
  from: webDir("shell"),
  message: "Features do not import the shell: the shell composes them, never the other way round.",
};

export default tseslint.config(
  { ignores: ["dist/", "build/", "node_modules/", "plugins/", "bench/"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    files: ["web/**/*.{ts,tsx}"],
    languageOptions: { globals: globals.browser },
    plugins: { "react-hooks": reactHooks },
    rules: {
      // The classic hook rules. The compiler-era rules (refs, immutability, ...) flag the
      // "newest value in a ref" pattern the shell relies on; they wait for a port of their own.
      "react-hooks/rules-of-hooks": "error",
      "react-hooks/exhaustive-deps": "warn",
    },
  },
  {
    // Modules that import each other load in an order that depends on who came first, and a
    // value read during that loading is undefined; type-only cycles count too, since they tie
    // two files' shapes together the same way.
    files: ["web/**/*.{ts,tsx}"],
    plugins: { "import-x": importX },
    settings: {
      "import-x/extensions": [".ts", ".tsx", ".js"],
      "import-x/parsers": { "@typescript-eslint/parser": [".ts", ".tsx"] },
      "import-x/resolver-next": [createNodeResolver({ extensions: [".ts", ".tsx", ".js", ".json"] })],
    },
    rules: { "import-x/no-cycle": ["error", { includeTypes: true, ignoreExternal: true }] },
  },
  {
    files: ["web/**/*.{ts,tsx}"],
    rules: {
      "import-x/no-restricted-paths": [
        "error",
        { basePath: import.meta.dirname, zones: [...featureZones, sharedZone, shellZone] },
      ],
    },
  },
  {
    files: ["e2e/**/*.ts", "*.config.{js,ts}", "scripts/**/*.{js,mjs}"],
    languageOptions: { globals: globals.node },
  },
  {
    // Scripts the smoke check runs inside the real window.
    files: ["e2e/smoke/**/*.js", "e2e/window/**/*.js"],
    languageOptions: {
      // The shared steps of e2e/window/lib.js, which the checks put before each script.
      globals: {
        ...globals.browser,
        ...Object.fromEntries(["report", "sleep", "until", "byLabel", "buttonNamed", "at", "where", "door", "shownPane", "inPane", "allInPane", "switchMode", "caretToEnd"].map((n) => [n, "readonly"])),
      },
    },
  },
  {
    rules: {
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    // Defines the shared steps; the scripts after it use them.
    files: ["e2e/window/lib.js"],
    rules: { "no-unused-vars": "off", "@typescript-eslint/no-unused-vars": "off", "no-redeclare": "off" },
  },
);
