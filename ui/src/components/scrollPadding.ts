import { useLayoutEffect } from 'preact/hooks';
import type { RefObject } from 'preact';

/**
 * How far the stuck header reaches down from the main area's visible top: its
 * height, moved by its sticky offset and its vertical shift.
 */
export function coveredByHeader(header: HTMLElement): number {
  const style = getComputedStyle(header);
  const top = parseFloat(style.top) || 0;
  // A 2D transform reads "matrix(a, b, c, d, tx, ty)".
  const matrix = /^matrix\(([^)]*)\)$/.exec(style.transform ?? '');
  const shift = matrix ? Number(matrix[1].split(',')[5]) || 0 : 0;
  return Math.max(0, header.offsetHeight + top + shift);
}

/**
 * Keeps the main area's scroll padding at what its sticky header covers, so a
 * card brought into view lands below the header, not under it. The header
 * grows with the error banner, hence the observer.
 */
export function useScrollPaddingBelowHeader(mainRef: RefObject<HTMLElement>) {
  useLayoutEffect(() => {
    const main = mainRef.current;
    const header = main?.querySelector('header');
    if (!main || !header) return;
    const apply = () => {
      main.style.scrollPaddingTop = `${coveredByHeader(header)}px`;
    };
    apply();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(apply);
    observer.observe(header);
    return () => observer.disconnect();
  }, [mainRef]);
}
