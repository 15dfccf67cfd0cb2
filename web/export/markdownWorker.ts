// Converts pieces of a long note off the page's thread: each message is a
// run of pieces, the answer their HTML, or null where the run cannot be
// converted apart from the rest of the note, and whether the run held raw HTML.
import { piecesToCheckedHtml } from "./markdownHtml";

self.onmessage = async (event: MessageEvent<{ pieces: string[]; last: boolean }>) => {
  try {
    const out = await piecesToCheckedHtml(event.data.pieces, event.data.last);
    self.postMessage(out ? { html: out.html, raw: out.raw } : { html: null });
  } catch (e) {
    self.postMessage({ error: String(e) });
  }
};
