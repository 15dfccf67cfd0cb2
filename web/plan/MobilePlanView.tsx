// The plan screen of the mobile layout: a read-only list of the scheduled rows, and the note's text for editing.
import "../styles/plan.css";
import { useMemo, useState } from "react";
import { MarkdownEditor, type NoteDocument } from "../editor";
import { formatPlanDate } from "./cells";
import { todayIso } from "./dates";
import { parsePlanDocument } from "./document";
import { schedulePlan } from "./schedule";

export interface MobilePlanViewProps {
  /** The note's text, edited in place by the source editor. */
  document: NoteDocument;
  documentPath: string | null;
}

export function MobilePlanView(p: MobilePlanViewProps) {
  const [mode, setMode] = useState<"view" | "source">("view");
  return (
    <div className="mobile-plan">
      <div className="mobile-plan-bar">
        <span>{mode === "view" ? "View only. Edit the timeline on desktop" : "Editing source"}</span>
        <button type="button" onClick={() => setMode(mode === "view" ? "source" : "view")}>
          {mode === "view" ? "Source" : "Done"}
        </button>
      </div>
      {mode === "source" ? (
        <MarkdownEditor document={p.document} documentPath={p.documentPath} mode="live" kind="markdown" />
      ) : (
        // The list is drawn from the text as it is when the view shows (after "Done", with what was typed).
        <MobilePlanList content={p.document.getText()} />
      )}
    </div>
  );
}

function MobilePlanList({ content }: { content: string }) {
  const rows = useMemo(() => {
    const doc = parsePlanDocument(content);
    if (!doc.ok) return null;
    const fmt = doc.config.dateFormat;
    return schedulePlan(doc.tasks, doc.config, todayIso()).tasks.map((t) => ({
      t,
      dates: t.isMilestone
        ? formatPlanDate(t.computedStart, fmt)
        : formatPlanDate(t.computedStart, fmt) + " – " + formatPlanDate(t.computedEnd, fmt),
    }));
  }, [content]);
  if (!rows) return <div className="mobile-plan-empty">This file has no readable plan block. Use Source to view it.</div>;
  return (
    <div className="mobile-plan-list">
      {rows.map(({ t, dates }) => (
        <div key={t.id} className={"mobile-plan-row" + (t.isSummary ? " summary" : "")} style={{ paddingLeft: 14 + 16 * t.depth }}>
          <div className="mobile-plan-line">
            <span className="mobile-plan-name">
              {t.isMilestone ? "◆ " : ""}
              {t.name || "(untitled)"}
            </span>
            <span className="mobile-plan-dates">{dates}</span>
          </div>
          {!t.isMilestone && (
            <div className="mobile-plan-track">
              <div className="mobile-plan-fill" style={{ width: Math.round(t.rollPercent) + "%" }} />
            </div>
          )}
        </div>
      ))}
    </div>
  );
}
