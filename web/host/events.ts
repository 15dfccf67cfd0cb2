// The names of the events the native side sends to the page.
export const HOST_EVENTS = {
  /** A file handed over by a second launch or the desktop; payload: its path. */
  openFileRequest: "open-file-request",
  /** A capture link handed over; payload: the link. */
  captureUrl: "capture-url",
  dragEnter: "zudoze://drag-enter",
  dragOver: "zudoze://drag-over",
  dragLeave: "zudoze://drag-leave",
  /** Payload: { paths: string[] }. */
  dragDrop: "zudoze://drag-drop",
  /** The window is asked to close: the page writes its session, then destroys the window. */
  closeRequested: "zudoze://close-requested",
  /** Payload: { module }. */
  syncStarted: "sync:started",
  /** Payload: { module, report }. */
  syncDone: "sync:done",
  /** Payload: { module, message }. */
  syncError: "sync:error",
  /** The phone's Google sign-in ended well; no payload. */
  googleConnected: "google-connected",
  /** The phone's Google sign-in failed; payload: the message. */
  googleConnectError: "google-connect-error",
  /** Payload: { shortcut, handler, state: "Pressed" | "Released" }. */
  globalShortcut: "global-shortcut:event",
  /** The update download's progress; payload: UpdaterDownloadEvent. */
  updaterDownload: "updater:download",
  /** Payload: { ok, error?, outputPath }. */
  pdfExportDone: "pdf-export-done",
  /** A running PDF export's step; payload: PdfExportStep. */
  pdfExportProgress: "pdf-export-progress",
} as const;

export type HostEventName = (typeof HOST_EVENTS)[keyof typeof HOST_EVENTS];
