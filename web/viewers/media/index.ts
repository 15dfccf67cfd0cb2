// The diagram and media viewer and its titles.
export { clampScale, fitScale, isDiagramViewerOpen, ocrImage, ocrProvider, openDiagramViewer, openMediaViewer, type ViewerItem } from "./mediaViewer";
export { diagramTitle, imageTitle } from "./viewerTitles";
