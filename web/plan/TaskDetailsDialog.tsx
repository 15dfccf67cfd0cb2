// The dialog for a task's notes: description, output, acceptance and risk.
import { IconAlertTriangle, IconAlignLeft, IconCircleCheck, IconPackage, IconX } from "@tabler/icons-react";
import { useEffect, useRef, useState } from "react";
import type { TaskNotes } from "./types";

const FIELDS: { key: keyof TaskNotes; label: string; placeholder: string; minHeight: number; Icon: typeof IconAlignLeft }[] = [
  { key: "description", label: "Description", placeholder: "What this task involves…", minHeight: 120, Icon: IconAlignLeft },
  { key: "output", label: "Output", placeholder: "Deliverable when this task is done…", minHeight: 80, Icon: IconPackage },
  { key: "acceptance", label: "Acceptance Criteria", placeholder: "What counts as accepted…", minHeight: 80, Icon: IconCircleCheck },
  { key: "risk", label: "Risk", placeholder: "Risks / things to watch…", minHeight: 80, Icon: IconAlertTriangle },
];

/** Every way out keeps the edits: there is no cancel. */
export function TaskDetailsDialog(props: { id: number; name: string; notes: TaskNotes; onCommit: (notes: TaskNotes) => void; onClose: () => void }) {
  const [notes, setNotes] = useState(props.notes);
  const latest = useRef(notes);
  latest.current = notes;
  const first = useRef<HTMLTextAreaElement>(null);
  const close = () => {
    props.onCommit(latest.current);
    props.onClose();
  };
  useEffect(() => {
    first.current?.focus();
  }, []);
  return (
    <div className="plan-detail-backdrop" onPointerDown={(e) => e.target === e.currentTarget && close()}>
      <div
        className="plan-detail-modal"
        role="dialog"
        aria-label={"Details: " + props.name}
        onKeyDown={(e) => {
          if (e.key === "Escape" || (e.key === "Enter" && (e.ctrlKey || e.metaKey))) {
            e.preventDefault();
            e.stopPropagation();
            close();
          }
        }}
      >
        <div className="plan-detail-head">
          <span className="plan-detail-id">#{props.id}</span>
          <span className="plan-detail-name">{props.name || "(untitled)"}</span>
          <button type="button" className="plan-icon-btn" aria-label="Close" title="Close" onClick={close}>
            <IconX size={14} />
          </button>
        </div>
        {FIELDS.map(({ key, label, placeholder, minHeight, Icon }, i) => (
          <label key={key} className="plan-detail-field">
            <span>
              <Icon size={13} /> {label}
            </span>
            <textarea
              ref={i === 0 ? first : undefined}
              value={notes[key]}
              placeholder={placeholder}
              style={{ minHeight }}
              onChange={(e) => setNotes({ ...latest.current, [key]: e.target.value })}
              onBlur={() => props.onCommit(latest.current)}
            />
          </label>
        ))}
        <div className="plan-detail-foot">
          <span>Esc / click outside = close · Ctrl+Enter = save and close</span>
          <button type="button" className="plan-btn primary" onClick={close}>
            Save
          </button>
        </div>
      </div>
    </div>
  );
}
