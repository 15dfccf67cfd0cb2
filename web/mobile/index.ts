// The phone and tablet layout's public entry: the test the page's entry makes
// once, and the layout itself, loaded only where it is shown.
export { isMobileUi } from "./platform";
export const loadMobileApp = () => import("./MobileApp").then((m) => m.MobileApp);
