// What web/layers.test.ts reads of the lint config: the folders it zones.
export const SHARED_LAYERS: readonly string[];
export const FEATURES: readonly string[];
declare const config: unknown;
export default config;
