// The tests run hostile bodies in jsdom with scripts on; its own types are not installed.
declare module "jsdom" {
  export class JSDOM {
    constructor(html: string, options?: { runScripts?: "dangerously" | "outside-only" });
    window: Window & typeof globalThis;
  }
}
