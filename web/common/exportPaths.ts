// Where an export is suggested, as every area of the page finds it.
export { defaultExportPath } from "../shell/documents";
