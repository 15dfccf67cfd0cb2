// The desktop shell's public entry, for the page's entry only: nothing else
// imports the shell, which composes every feature.
export { App } from "./App";
export { CrashBoundary } from "./AppCrashBoundary";
