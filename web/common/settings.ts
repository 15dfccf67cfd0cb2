// The settings store and the general preferences record, as every area of the
// page reads them: views import them from here, not from the shell.
export * from "../shell/settings";
