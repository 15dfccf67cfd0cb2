// How an editor that throws is reported to its host instead of going blank.
export { EDITOR_FAILED_EVENT, editorFailureReporter, type EditorFailure } from "./editorFailure";
