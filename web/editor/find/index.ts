// Find and replace: the dialog and the search it drives.
export { FindReplaceDialog, findSeed } from "./FindReplaceDialog";
export type { SearchController, SearchCounts } from "./searchController";
