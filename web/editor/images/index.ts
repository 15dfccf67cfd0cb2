// Pictures in notes: pasting and inserting them, where they are stored, and
// embedded pictures turned into files (or files into embedded pictures).
export { InsertImageDialog } from "./InsertImageDialog";
export { escapeAltText, imageMarkdown } from "./imageLink";
export { createPasteHandler, imageFolderFor, type PasteDeps, type PasteTarget } from "./pasteHandler";
export {
  applyReplacements,
  copyImagesForMove,
  countEmbeddedImages,
  dataUriBytes,
  extractEmbeddedImages,
  imageRefs,
  isDataImage,
  isRelativeImage,
  type ImageRewrite,
  type Replacement,
} from "./embeddedImages";
export { imageDataUri, imageFolder, localImageUrl, pictureRoot, resolveImagePath } from "./imagePaths";
export { isPictureName, noteFoldersFor, relinkPicture } from "./renamedPicture";
export { blobToImageData, downscaleToJpeg, fetchImageData, saveImage, type ImageData } from "./pasteImages";
