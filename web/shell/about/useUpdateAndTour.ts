// At start: the once-a-day update look (marks the About button) and the
// tour for a new user or a new version.
import { useCallback, useEffect, useState } from "react";
import { appVersion } from "../../host";
import { tourStartForVersion } from "./tips";
import { checkForUpdateDaily } from "./updater";

export function useUpdateAndTour(show: (panel: "tips") => void) {
  const [updateAvailable, setUpdateAvailable] = useState(false);
  const [tipsStart, setTipsStart] = useState("");

  useEffect(() => {
    let live = true;
    appVersion().then(
      (v) => {
        const start = tourStartForVersion(v);
        if (live && start !== null) {
          setTipsStart(start);
          show("tips");
        }
      },
      () => undefined,
    );
    void checkForUpdateDaily().then((found) => live && found !== null && setUpdateAvailable(true));
    return () => {
      live = false;
    };
    // Once per mount: the shell's callbacks change identity, the start does not repeat.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const openTips = useCallback(() => {
    setTipsStart("");
    show("tips");
  }, [show]);

  return { updateAvailable, tipsStart, openTips };
}
