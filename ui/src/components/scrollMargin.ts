import { useLayoutEffect } from 'preact/hooks';
import type { RefObject } from 'preact';

/**
 * How far the stuck header reaches down from the main area's visible top: its
 * height from its sticky offset. WebKit sticks the header as drawn, with its
 * upward shift already applied, so the shift does not count.
 */
export function coveredByHeader(header: HTMLElement): number {
  const top = parseFloat(getComputedStyle(header).top) || 0;
  return Math.max(0, header.offsetHeight + top);
}

/**
 * Keeps --covered-by-header on the main area at what its sticky header covers;
 * the cards' scroll margin reads it, so a card brought into view lands below the
 * header, not under it. The header grows with the error banner, hence the
 * observer. A scroll padding on the main area would do the same for the cards,
 * but would also scroll the area whenever the search box inside the header
 * takes the focus.
 */
export function useScrollMarginBelowHeader(mainRef: RefObject<HTMLElement>) {
  useLayoutEffect(() => {
    const main = mainRef.current;
    const header = main?.querySelector('header');
    if (!main || !header) return;
    const apply = () => {
      main.style.setProperty('--covered-by-header', `${coveredByHeader(header)}px`);
    };
    apply();
    if (typeof ResizeObserver === 'undefined') return;
    const observer = new ResizeObserver(apply);
    observer.observe(header);
    return () => observer.disconnect();
  }, [mainRef]);
}
