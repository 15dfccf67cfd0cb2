// For what shows a figure of a document's text outside its editor (a word
// count): the text a pause after typing stops, so a keystroke renders nothing.
import { useEffect, useState } from "react";

export interface TextSource {
  getText(): string;
  subscribe(listener: () => void): () => void;
}

export const SETTLE_DELAY_MS = 300;

/** The source's text, taken at once when the source changes and again a pause after each edit. */
export function useSettledText(source: TextSource | null, delayMs = SETTLE_DELAY_MS): string {
  const [seen, setSeen] = useState<{ source: TextSource | null; text: string }>(() => ({ source, text: source?.getText() ?? "" }));
  useEffect(() => {
    if (!source) return;
    let timer: ReturnType<typeof setTimeout> | null = null;
    const off = source.subscribe(() => {
      if (timer !== null) clearTimeout(timer);
      timer = setTimeout(() => setSeen({ source, text: source.getText() }), delayMs);
    });
    return () => {
      off();
      if (timer !== null) clearTimeout(timer);
    };
  }, [source, delayMs]);
  if (seen.source !== source) {
    const now = { source, text: source?.getText() ?? "" };
    setSeen(now);
    return now.text;
  }
  return seen.text;
}
