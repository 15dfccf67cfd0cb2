// Reading and writing notes and folders, for the shell and every view.
export * from "./documents";
export * from "./fileOps";
