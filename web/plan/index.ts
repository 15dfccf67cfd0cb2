// The plan package's public entry: what the shell, the exports and the mobile view use.
export * from "./types";
export { dayNumber, dayToIso, todayIso, addDays, daysBetween, makeWorkdayTest, addWorkdays, countWorkdays, finishFromDuration, isValidIsoDate } from "./dates";
export { schedulePlan, taskStatus, dependencyOrder, hasDependencyCycle, type Schedule } from "./schedule";
export { hasPlanBlock, parsePlanDocument, PLAN_INFO, writePlanDocument } from "./document";
export { formatPlanDate, parsePlanDate, formatPredecessors, parsePredecessorText } from "./cells";
export { newPlanTemplate } from "./edits";
export { PLAN_COLUMNS, ID_COLUMN, DEFAULT_COLUMN_ORDER, HIGHLIGHT_COLOURS, visibleRows, planTimeline } from "./layout";
export { groupByResource, UNASSIGNED } from "./resources";
export { defaultHolidayProfile, listHolidayProfiles, matchHolidayProfile, applyHolidayProfile, type HolidayProfile } from "./holidays";
export { PlanView, type PlanViewProps } from "./PlanView";
export { HolidaySetEditor } from "./HolidaySetEditor";
export { PlanExportDialog, type PlanExportDialogProps } from "./export/PlanExportDialog";
export type { PlanMode } from "./PlanToolbar";
/** The exporters and what they pull in (the workbook library) load only when an export runs. */
export const loadPlanExports = () => import("./export");
export { MobilePlanView, type MobilePlanViewProps } from "./MobilePlanView";
