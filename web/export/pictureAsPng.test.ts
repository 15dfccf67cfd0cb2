import { describe, expect, it } from "vitest";
import { svgOwnSize } from "./pictureAsPng";

describe("svgOwnSize", () => {
  it.each([
    ['<svg xmlns="http://www.w3.org/2000/svg" width="240" height="120"></svg>', 240, 120],
    ['<?xml version="1.0"?>\n<svg width="240px" height=\'120px\' viewBox="0 0 24 12">', 240, 120],
    ['<svg viewBox="0 0 240 120"><rect/></svg>', 240, 120],
    ['<svg viewBox="0,0,400,100" width="200">', 200, 50],
    ['<svg viewBox="0 0 400 100" height="50">', 200, 50],
    ['<svg width="100%" height="100%" viewBox="0 0 80 40">', 80, 40],
    ['<svg width="72pt" height="1in">', 96, 96],
    ["<svg>", 300, 150],
    ['<svg width="-5" height="abc">', 300, 150],
  ])("%s is %d by %d", (svg, width, height) => {
    const size = svgOwnSize(svg);
    expect(size.width).toBeCloseTo(width, 5);
    expect(size.height).toBeCloseTo(height, 5);
  });
});
