// The page's entry: the desktop shell inside the crash screen.
import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { App } from "./shell/App";
import { CrashBoundary } from "./shell/AppCrashBoundary";

// No StrictMode: its doubled effects would take the queued opens twice and
// throw the first answer away.
createRoot(document.getElementById("root")!).render(
  <CrashBoundary>
    <App />
  </CrashBoundary>,
);
