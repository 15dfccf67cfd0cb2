// Converts pieces of a long note off the page's thread: each message is a
// run of pieces, the answer their HTML, or null where the run cannot be
// converted apart from the rest of the note.
import { piecesToHtml } from "./markdownHtml";

self.onmessage = async (event: MessageEvent<{ pieces: string[]; last: boolean }>) => {
  try {
    self.postMessage({ html: await piecesToHtml(event.data.pieces, event.data.last) });
  } catch (e) {
    self.postMessage({ error: String(e) });
  }
};
