// Lint for the page (web/) and its browser tests (e2e/). `npm run lint` runs it;
// scripts/lint.sh runs it with clang-format's check of the native sources.
import js from "@eslint/js";
import { createNodeResolver, importX } from "eslint-plugin-import-x";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const NO_SHELL = { group: ["**/shell", "**/shell/**"], message: "Views and shared modules do not import the shell." };
const EDITOR_INSIDES = { group: ["**/editor/**"], message: "Import the editor from web/editor (its index.ts), not from its folders." };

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
    // The editor's folders are its own to rearrange: everyone else imports web/editor/index.ts.
    files: ["web/**/*.{ts,tsx}"],
    ignores: ["web/editor/**"],
    rules: { "no-restricted-imports": ["error", { patterns: [EDITOR_INSIDES] }] },
  },
  {
    // Views and shared modules stand on their own: the shell composes them, never the other way round.
    files: ["web/{viewers,kb,plan,mobile,export,files,common,ui}/**/*.{ts,tsx}"],
    rules: { "no-restricted-imports": ["error", { patterns: [NO_SHELL, EDITOR_INSIDES] }] },
  },
  {
    files: ["web/editor/**/*.{ts,tsx}"],
    rules: { "no-restricted-imports": ["error", { patterns: [NO_SHELL] }] },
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
        ...Object.fromEntries(["report", "sleep", "until", "byLabel", "buttonNamed", "at", "where", "door"].map((n) => [n, "readonly"])),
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
