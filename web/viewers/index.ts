// The viewers' public entry: the read-only views of files the editor does not
// edit (pictures and diagrams, HTML previews, mails). The mail view and what
// it pulls in (the message parsers) load only when a mail is opened.
export * from "./media";
export { HtmlPreview, type HtmlPreviewHandle } from "./html/HtmlPreview";
export { HtmlToolbar } from "./html/HtmlToolbar";
export { HTML_AUTO_UPDATE_SETTING, HTML_ZOOM_SETTING, stepZoom, validZoom } from "./html/zoom";
export { askToOpenLink } from "./shared/openLink";
export type { EmailViewServices } from "./email/EmailView";
export const loadEmailView = () => import("./email/EmailView").then((m) => m.EmailView);
