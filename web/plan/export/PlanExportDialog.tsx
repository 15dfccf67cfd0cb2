// Chooses the columns and the timeline range before a plan export runs.
import { IconX } from "@tabler/icons-react";
import { useEffect, useState } from "react";
import type { PlanZoom } from "../types";

export interface PlanExportDialogProps {
  format: "plan-excel" | "plan-html";
  defaultZoom: PlanZoom;
  extraColumns: readonly { key: string; label: string }[];
  hidden: readonly string[];
  onConfirm: (columns: string[], zoom: PlanZoom) => void;
  onCancel: () => void;
}

const CHOICES: readonly { key: string; label: string }[] = [
  { key: "days", label: "Days" },
  { key: "start", label: "Start" },
  { key: "end", label: "End" },
  { key: "percent", label: "%" },
  { key: "predecessor", label: "Predecessor" },
  { key: "resource", label: "Resource" },
  { key: "notes", label: "Notes" },
];
const ZOOMS: readonly { zoom: PlanZoom; label: string }[] = [
  { zoom: "day", label: "Day" },
  { zoom: "week", label: "Week" },
  { zoom: "month", label: "Month" },
];

export function PlanExportDialog(p: PlanExportDialogProps) {
  const choices = [...CHOICES, ...p.extraColumns];
  const [ticked, setTicked] = useState<Set<string>>(() => new Set(choices.map((c) => c.key).filter((k) => !p.hidden.includes(k))));
  const [zoom, setZoom] = useState<PlanZoom>(p.defaultZoom);
  const { onCancel } = p;

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key !== "Escape") return;
      e.preventDefault();
      e.stopPropagation();
      onCancel();
    };
    window.addEventListener("keydown", onKey, true);
    return () => window.removeEventListener("keydown", onKey, true);
  }, [onCancel]);

  const toggle = (key: string) =>
    setTicked((s) => {
      const next = new Set(s);
      if (next.has(key)) next.delete(key);
      else next.add(key);
      return next;
    });

  return (
    <div className="dialog-backdrop" onMouseDown={(e) => e.target === e.currentTarget && onCancel()}>
      <div className="dialog modal plan-export-modal" role="dialog" aria-label="Export Plan">
        <div className="plan-export-head">
          <h2 className="dialog-title">Export Plan ({p.format === "plan-excel" ? "Excel" : "HTML"})</h2>
          <button type="button" className="plan-export-close" aria-label="Close" onClick={onCancel}>
            <IconX size={16} />
          </button>
        </div>
        <p className="plan-export-hint">Choose the columns to export (# and Task are always included)</p>
        <div className="plan-export-grid">
          {["#", "Task"].map((label) => (
            <label key={label}>
              <input type="checkbox" checked disabled /> {label}
            </label>
          ))}
          {choices.map((c) => (
            <label key={c.key}>
              <input type="checkbox" checked={ticked.has(c.key)} onChange={() => toggle(c.key)} /> {c.label}
            </label>
          ))}
        </div>
        <p className="plan-export-hint">Timeline range</p>
        <div className="plan-export-zoom" role="group" aria-label="Timeline">
          {ZOOMS.map((z) => (
            <button key={z.zoom} type="button" aria-pressed={zoom === z.zoom} className={zoom === z.zoom ? "active" : ""} onClick={() => setZoom(z.zoom)}>
              {z.label}
            </button>
          ))}
        </div>
        <div className="dialog-actions">
          <button type="button" onClick={onCancel}>
            Cancel
          </button>
          <button
            type="button"
            className="btn-primary"
            onClick={() => p.onConfirm(["task", ...choices.map((c) => c.key).filter((k) => ticked.has(k))], zoom)}
          >
            Export
          </button>
        </div>
      </div>
    </div>
  );
}
