// Where a link in a message really goes, compared with what its text claims.
import type { LinkCheck } from "./types";

const TEXT_HOST = /(?:https?:\/\/)?((?:[A-Za-z0-9-]+\.)+[A-Za-z]{2,})(?=[/:?#\s]|$)/;

function stripWww(host: string): string {
  return host.startsWith("www.") ? host.slice(4) : host;
}

/** The domain the visible text names, lower-cased, or null. */
export function textHost(text: string): string | null {
  const m = TEXT_HOST.exec(text.trim());
  return m ? m[1].toLowerCase() : null;
}

export function checkLink(href: string, text: string): LinkCheck {
  let parsed: URL | null;
  try {
    parsed = new URL(href);
  } catch {
    parsed = null;
  }
  const scheme = parsed?.protocol ?? "";
  const openable = scheme === "http:" || scheme === "https:" || scheme === "mailto:";
  const host = parsed && (scheme === "http:" || scheme === "https:") ? parsed.hostname.toLowerCase() : null;
  const named = textHost(text);
  let mismatch = false;
  if (host && named) {
    const a = stripWww(host);
    const b = stripWww(named);
    mismatch = a !== b && !a.endsWith(`.${b}`);
  }
  return { url: parsed ? parsed.href : href, host, openable, mismatch };
}
