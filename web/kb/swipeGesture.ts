// The rules of a swipe row's gesture, apart from the DOM: which way a drag
// goes, how far the front follows the finger, and which side it settles on.

export type SwipeSide = "left" | "right" | "none";

/** How far the front slides to uncover one action. */
export const SWIPE_REVEAL_PX = 76;
/** A drag decides its direction once it has gone this far along either axis. */
export const SWIPE_DECIDE_PX = 6;

/** "h" or "v" once the pointer has moved far enough, else null (still undecided). */
export function swipeDirection(dx: number, dy: number): "h" | "v" | null {
  if (Math.abs(dx) < SWIPE_DECIDE_PX && Math.abs(dy) < SWIPE_DECIDE_PX) return null;
  return Math.abs(dx) > Math.abs(dy) ? "h" : "v";
}

/** The front's resting offset for a side: negative uncovers the right edge. */
export function sideOffset(side: SwipeSide): number {
  return side === "left" ? -SWIPE_REVEAL_PX : side === "right" ? SWIPE_REVEAL_PX : 0;
}

/** The offset while dragging: from where the row rests, never past one action's width. */
export function dragOffset(revealed: SwipeSide, dx: number, hasSecondary: boolean): number {
  const max = hasSecondary ? SWIPE_REVEAL_PX : 0;
  return Math.min(max, Math.max(-SWIPE_REVEAL_PX, sideOffset(revealed) + dx));
}

/** Where a released drag settles: past half an action's width opens it. */
export function settleSide(offset: number, hasSecondary: boolean): SwipeSide {
  if (offset < -SWIPE_REVEAL_PX / 2) return "left";
  if (hasSecondary && offset > SWIPE_REVEAL_PX / 2) return "right";
  return "none";
}
