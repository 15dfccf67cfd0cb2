// The page's entry: the desktop shell, or the phone and tablet layout, inside
// the crash screen. The choice is made once per page load.
import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { App } from "./shell/App";
import { CrashBoundary } from "./shell/AppCrashBoundary";
import { MobileApp } from "./mobile/MobileApp";
import { isMobileUi } from "./mobile/platform";

// No StrictMode: its doubled effects would take the queued opens twice and
// throw the first answer away.
createRoot(document.getElementById("root")!).render(<CrashBoundary>{isMobileUi() ? <MobileApp /> : <App />}</CrashBoundary>);
