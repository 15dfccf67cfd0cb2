// Mermaid diagrams: drawn in the preview and, for exports, as pictures.
export { cachedMermaid, renderMermaid } from "./mermaid";
