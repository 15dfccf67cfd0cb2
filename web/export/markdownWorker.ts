// Converts pieces of a long note off the page's thread: each message is a
// list of pieces, the answer their HTML.
import { piecesToHtml } from "./markdownHtml";

self.onmessage = async (event: MessageEvent<{ pieces: string[] }>) => {
  try {
    self.postMessage({ html: await piecesToHtml(event.data.pieces) });
  } catch (e) {
    self.postMessage({ error: String(e) });
  }
};
