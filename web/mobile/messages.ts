// Every failure of the mobile layout is one sentence: what failed, ": ", and
// the native side's own text unchanged.

export function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  return String(e);
}

export function failureText(what: string, e: unknown): string {
  return `${what}: ${errorText(e)}`;
}
