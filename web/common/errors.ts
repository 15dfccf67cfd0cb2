// The text of a failure as the user should read it: the native side rejects
// with its message as a plain string, page code throws Errors.
export function errorText(e: unknown, fallback = ""): string {
  if (typeof e === "string") return e || fallback;
  if (e instanceof Error) return e.message || fallback;
  return e === undefined || e === null ? fallback : String(e);
}
