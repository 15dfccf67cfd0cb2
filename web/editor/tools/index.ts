// The tools around the editor: font zoom, tokens, QR codes, beautifying, and the
// actions a host runs for them.
export { DEFAULT_EDITOR_FONT_SIZE, getEditorFontSize, onEditorFontSizeChange, resetEditorFontSizeForTests, setEditorFontSize } from "./fontZoom";
export { QrDialog } from "./QrDialog";
export { TokenGenerator } from "./TokenGenerator";
export type { QrContent } from "./qrPayload";
export { BEAUTIFY_LABELS, beautifyKindFor, beautifyText } from "./beautify";
export {
  beautifyDocument,
  copyQrCode,
  insertGeneratedToken,
  insertQrCode,
  insertTokenWithStoredOptions,
  type TokenPlace,
} from "./toolActions";
