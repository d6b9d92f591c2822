import { useCallback, useEffect, useState } from 'preact/hooks';
import type { FileSearchResult } from '../../records';

/** Thumbnails handed to the cards per step once the whole list is drawn. */
export const THUMBNAILS_PER_STEP = 50;

/** The paths whose card shows its thumbnail, for one search answer. */
interface Given {
  answer: FileSearchResult[];
  paths: ReadonlySet<string>;
}

/**
 * Which cards show their thumbnail. Taking in a data URL costs WebKit's main
 * thread about half a millisecond before the picture is even decoded, so 250 of
 * them at once would hold the list back by a large part of a second. The first
 * `firstCount` cards of the list (a screenful) show theirs at once; once the
 * whole list is drawn, the others get theirs in list order, a few per task, so
 * the page answers input in between.
 * Cards keep their thumbnail across sorts and filters of the same answer.
 */
export function useThumbnailFill(
  answer: FileSearchResult[],
  visible: FileSearchResult[],
  firstCount: number,
  wholeDrawn: boolean,
): (file: FileSearchResult, index: number) => boolean {
  const [given, setGiven] = useState<Given>({ answer, paths: new Set() });
  const paths = given.answer === answer ? given.paths : null;

  useEffect(() => {
    if (!wholeDrawn) return;
    const next = visible
      .filter((file) => file.thumbnail_path !== null && !paths?.has(file.path))
      .slice(0, THUMBNAILS_PER_STEP);
    if (next.length === 0) return;
    const timer = window.setTimeout(() =>
      setGiven({ answer, paths: new Set([...(paths ?? []), ...next.map((file) => file.path)]) }),
    );
    return () => clearTimeout(timer);
  }, [answer, visible, paths, wholeDrawn]);

  return useCallback(
    (file, index) => file.thumbnail_path !== null && (index < firstCount || paths?.has(file.path) === true),
    [paths, firstCount],
  );
}
