// The live preview: Markdown drawn in place while the text stays editable.
export { livePreview } from "./livePreview";
export { headingSlug } from "./linkClick";
