// Byte helpers the viewers share, from the editor's paste and images module.
export { bytesToBase64 } from "../../editor/images/pasteImages";
export { formatBytes } from "../../editor/images/embeddedImages";
