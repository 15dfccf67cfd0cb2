export { EDITOR_FAILED_EVENT, editorFailureReporter, type EditorFailure } from "./editorFailure";
