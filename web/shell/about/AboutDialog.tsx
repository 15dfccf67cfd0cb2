// The About dialog: name, version, and the update button that checks,
// downloads and installs, then restarts.
import { useEffect, useState, type ReactNode } from "react";
import { appVersion } from "../../host";
import {
  checkForUpdate,
  downloadAndInstallUpdate,
  formatDownloadProgress,
  relaunchApp,
  updaterAvailable,
  type UpdateInfo,
} from "./updater";
import "./about.css";

type State =
  | { kind: "idle" }
  | { kind: "checking" }
  | { kind: "available"; info: UpdateInfo }
  | { kind: "none" }
  | { kind: "downloading"; received: number; total?: number }
  | { kind: "ready" }
  | { kind: "error"; message: string };

function message(e: unknown): string {
  return e instanceof Error ? e.message : String(e);
}

export function AboutDialog({ onClose }: { onClose: () => void }) {
  const [version, setVersion] = useState<string | null>(null);
  const [state, setState] = useState<State>({ kind: "idle" });
  const available = updaterAvailable();
  const busy = state.kind === "checking" || state.kind === "downloading";

  useEffect(() => {
    let live = true;
    appVersion().then(
      (v) => live && setVersion(v),
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);

  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (e.key === "Escape" && !busy) {
        e.preventDefault();
        onClose();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [busy, onClose]);

  const check = () => {
    setState({ kind: "checking" });
    checkForUpdate().then(
      (info) => setState(info ? { kind: "available", info } : { kind: "none" }),
      (e) => setState({ kind: "error", message: message(e) }),
    );
  };
  const install = () => {
    setState({ kind: "downloading", received: 0 });
    downloadAndInstallUpdate((received, total) => setState({ kind: "downloading", received, total })).then(
      () => setState({ kind: "ready" }),
      (e) => setState({ kind: "error", message: message(e) }),
    );
  };

  let button: ReactNode;
  if (state.kind === "available") {
    button = (
      <button type="button" className="about-primary" onClick={install}>
        Update to {state.info.version}
      </button>
    );
  } else if (state.kind === "ready") {
    button = (
      <button type="button" className="about-primary" onClick={() => relaunchApp().catch(() => undefined)}>
        Restart to finish
      </button>
    );
  } else {
    button = (
      <button type="button" className="about-primary" onClick={check} disabled={busy || !available}>
        {state.kind === "checking" ? "Checking…" : "Check for updates"}
      </button>
    );
  }

  let line: ReactNode = null;
  if (!available) {
    line = "This build doesn't update itself. Get new versions from where you installed it.";
  } else if (state.kind === "none") {
    line = "You're on the latest version.";
  } else if (state.kind === "available") {
    line = (
      <>
        {state.info.notes || `Version ${state.info.version} is available.`}
        <br />
        Save your work first. Zudoze restarts to finish.
      </>
    );
  } else if (state.kind === "downloading") {
    line = `Downloading… ${formatDownloadProgress(state.received, state.total)}`;
  } else if (state.kind === "ready") {
    line = "Installed.";
  } else if (state.kind === "error") {
    line = state.message;
  }

  return (
    <div className="about-backdrop" onMouseDown={() => !busy && onClose()}>
      <div
        className="about-dialog"
        role="dialog"
        aria-modal="true"
        aria-label="About Zudoze"
        onMouseDown={(e) => e.stopPropagation()}
      >
        {!busy && (
          <button type="button" className="about-close" aria-label="Close" onClick={onClose}>
            ×
          </button>
        )}
        <img className="about-logo" src="/logo.png" alt="Zudoze" width={96} height={96} />
        <h2 className="about-name">Zudoze</h2>
        <div className="about-version">{version ? `Version ${version}` : "Development build"}</div>
        <div className="about-tagline">Capture every thought.</div>
        {button}
        {line !== null && <p className="about-updatemsg">{line}</p>}
      </div>
    </div>
  );
}
