// The plan's settings page: the holiday sets a plan counts working days by.
import { useState } from "react";
import {
  deleteHolidayProfile,
  formatHolidayText,
  getDefaultProfileId,
  holidayTextStatus,
  listHolidayProfiles,
  newProfileId,
  parseHolidayText,
  saveHolidayProfile,
  setDefaultProfileId,
  type HolidayProfile,
} from "./holidays";
import "../styles/plan.css";

/** The settings dialog passes its yes-or-no question; views do not reach into the shell. */
export type ConfirmQuestion = (request: { title: string; detail?: string; confirmLabel?: string; danger?: boolean }) => Promise<boolean>;

const DAYS: [number, string][] = [[1, "Mon"], [2, "Tue"], [3, "Wed"], [4, "Thu"], [5, "Fri"], [6, "Sat"], [0, "Sun"]];

interface Form {
  editing: string | null;
  name: string;
  workdays: number[];
  text: string;
}

const EMPTY: Form = { editing: null, name: "", workdays: [1, 2, 3, 4, 5], text: "" };

/** The "Project Plan" page of the settings: holiday sets, the default for new plans, and a form to make one. */
export function HolidaySetEditor(props: { confirmAsk: ConfirmQuestion; onBack?: () => void }) {
  const [profiles, setProfiles] = useState(() => listHolidayProfiles());
  const [defaultId, setDefaultId] = useState(() => getDefaultProfileId());
  const [form, setForm] = useState<Form>(EMPTY);
  const reload = () => {
    setProfiles(listHolidayProfiles());
    setDefaultId(getDefaultProfileId());
  };
  const read = parseHolidayText(form.text);
  const status = holidayTextStatus(read);
  const fill = (p: HolidayProfile, copy: boolean) =>
    setForm({ editing: copy ? null : p.id, name: copy ? p.name + " (copy)" : p.name, workdays: [...p.workdays], text: formatHolidayText(p.holidays) });
  const save = () => {
    saveHolidayProfile({
      id: form.editing ?? newProfileId(),
      name: form.name.trim(),
      builtin: false,
      workdays: [...form.workdays].sort((a, b) => a - b),
      holidays: read.holidays,
    });
    setForm(EMPTY);
    reload();
  };
  const remove = async (p: HolidayProfile) => {
    const yes = await props.confirmAsk({
      title: "Delete the holiday set “" + p.name + "”?",
      detail: "Plans that already use it keep their dates. Only the saved set is deleted.",
      confirmLabel: "Delete",
      danger: true,
    });
    if (!yes) return;
    deleteHolidayProfile(p.id);
    if (form.editing === p.id) setForm(EMPTY);
    reload();
  };

  return (
    <div className="plan-settings">
      {props.onBack && (
        <button type="button" className="plan-link" onClick={props.onBack}>
          ‹ Plugins
        </button>
      )}
      <h2>Project Plan</h2>
      <p className="plan-settings-hint">
        Holidays and working days for your project plans. A plan skips these days when it works out dates. New plans start
        with the set marked Default. To use another set in a plan, pick it from the plan’s <b>Holidays</b> button; it replaces
        the holidays that plan has.
      </p>
      <section className="plan-card">
        <h3>Holiday sets</h3>
        {profiles.map((p) => (
          <div key={p.id} className="plan-set-row">
            <div className="plan-set-text">
              <div>
                {p.name} {p.id === defaultId && <span className="plan-badge">Default</span>}
              </div>
              <div className="plan-set-sub">
                {p.holidays.length} {p.holidays.length === 1 ? "day" : "days"}
                {p.builtin ? ", comes with Zudoze" : ""}
              </div>
            </div>
            {p.id !== defaultId && (
              <button type="button" className="plan-btn" onClick={() => (setDefaultProfileId(p.id), reload())}>
                Set as default
              </button>
            )}
            <button type="button" className="plan-btn" onClick={() => fill(p, p.builtin)}>
              {p.builtin ? "Copy and edit" : "Edit"}
            </button>
            {!p.builtin && (
              <button type="button" className="plan-btn" onClick={() => void remove(p)}>
                Delete
              </button>
            )}
          </div>
        ))}
        <div className="plan-set-foot">
          {defaultId ? (
            <>
              New plans start with the set marked Default.{" "}
              <button type="button" className="plan-btn" onClick={() => (setDefaultProfileId(""), reload())}>
                Clear default
              </button>
            </>
          ) : (
            "New plans start with no holidays."
          )}
        </div>
      </section>
      <section className="plan-card">
        <h3>{form.editing ? "Edit set" : "Make a new set"}</h3>
        <label className="plan-form-field">
          Name
          <input value={form.name} placeholder="e.g. Bangkok office 2026" onChange={(e) => setForm({ ...form, name: e.target.value })} />
        </label>
        <div className="plan-form-field">
          Working days
          <div className="plan-days">
            {DAYS.map(([d, label]) => (
              <label key={d}>
                <input
                  type="checkbox"
                  checked={form.workdays.includes(d)}
                  onChange={(e) =>
                    setForm({ ...form, workdays: e.target.checked ? [...form.workdays, d] : form.workdays.filter((x) => x !== d) })
                  }
                />{" "}
                {label}
              </label>
            ))}
          </div>
        </div>
        <textarea
          rows={6}
          value={form.text}
          placeholder={"One per line, a single date or a range:\n2026-01-01, New Year's Day\n2026-04-13..2026-04-15, Songkran"}
          onChange={(e) => setForm({ ...form, text: e.target.value })}
        />
        <div className={"plan-set-status" + (status.warn ? " warn" : "")}>{status.text}</div>
        <div className="plan-form-actions">
          <button type="button" className="plan-btn primary" disabled={form.name.trim() === ""} onClick={save}>
            {form.editing ? "Save changes" : "Save set"}
          </button>
          {(form.editing || form.name !== "" || form.text !== "") && (
            <button type="button" className="plan-btn" onClick={() => setForm(EMPTY)}>
              Cancel
            </button>
          )}
        </div>
      </section>
    </div>
  );
}
