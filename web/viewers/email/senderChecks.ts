// The SPF, DKIM and DMARC results as a receiving mail server wrote them into
// the message. We never re-check them; we only report what the server said.
//
// Servers put their Authentication-Results on top of the message, above the
// Received line of the hop that delivered it. A header with no Received line
// below it was there before any server saw the message (the author or a draft
// wrote it), so it proves nothing and is not read: a message that passed
// through no server shows no results at all rather than a "pass".
import type { CheckResult, EmailHeader, SenderChecks } from "./types";

function methodResult(value: string, method: string): CheckResult {
  const m = new RegExp(`(?:^|[;\\s])${method}\\s*=\\s*([A-Za-z]+)`, "i").exec(value);
  if (!m) return "none";
  return m[1].toLowerCase() === "pass" ? "pass" : "fail";
}

export function readSenderChecks(headers: readonly EmailHeader[]): SenderChecks | null {
  const at = headers.findIndex((h) => h.name.toLowerCase() === "authentication-results");
  if (at < 0) return null;
  const relayed = headers.slice(at + 1).some((h) => h.name.toLowerCase() === "received");
  if (!relayed) return null;
  const value = headers[at].value;
  const by = /^\s*([^;\s]+)/.exec(value);
  return {
    spf: methodResult(value, "spf"),
    dkim: methodResult(value, "dkim"),
    dmarc: methodResult(value, "dmarc"),
    by: by ? by[1] : null,
  };
}

export function failedCheckCount(c: SenderChecks | null): number {
  if (!c) return 0;
  return [c.spf, c.dkim, c.dmarc].filter((r) => r === "fail").length;
}
