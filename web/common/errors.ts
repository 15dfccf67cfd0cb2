// The text of a failure as the user should read it: the native side rejects
// with its message as a plain string, page code throws Errors.

/** The failure's own text; without one, `fallback` when given, else whatever the value reads as. */
export function errorText(e: unknown, fallback?: string): string {
  if (typeof e === "string" && e) return e;
  if (e instanceof Error && e.message) return e.message;
  return fallback ?? (e === undefined || e === null ? "" : String(e));
}

/** One sentence: what failed, ": ", and the failure's own text unchanged. */
export function failureText(what: string, e: unknown): string {
  return `${what}: ${errorText(e)}`;
}
