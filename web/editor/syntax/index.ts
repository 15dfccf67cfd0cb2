// Document kinds and their syntax: which files are notes, which language colours a text file.
export { editorKindForPath, fileExtension, isEmailPath, isHtmlPath, isNoteTextPath } from "../../common/fileTypes";
export { EDITOR_LANGUAGES, loadSyntaxLanguage, OPEN_FILE_FILTERS, PLAIN_TEXT, SYNTAX_LANGUAGE_NAMES, syntaxLanguageForPath } from "./languages";
export { LanguageToolbar } from "./LanguageToolbar";
export { markdownSupport } from "./markdownSupport";
