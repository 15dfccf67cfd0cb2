// Lists: indenting, numbering and the labels nested lists show.
export { joinListCounters } from "./listLabels";
export { fixListNumbering } from "./listNumbering";
