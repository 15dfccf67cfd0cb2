// The page's entry: the desktop shell, or the phone and tablet layout, inside
// the crash screen. The choice is made once per page load; the phone layout
// is loaded only where it is shown.
import { lazy, Suspense } from "react";
import { createRoot } from "react-dom/client";
import "./styles/index.css";
import { App, CrashBoundary } from "./shell";
import { isMobileUi, loadMobileApp } from "./mobile";

const MobileApp = lazy(() => loadMobileApp().then((MobileApp) => ({ default: MobileApp })));

// No StrictMode: its doubled effects would take the queued opens twice and
// throw the first answer away.
createRoot(document.getElementById("root")!).render(
  <CrashBoundary>
    {isMobileUi() ? (
      <Suspense fallback={null}>
        <MobileApp />
      </Suspense>
    ) : (
      <App />
    )}
  </CrashBoundary>,
);
