import { useCallback, useEffect, useState } from 'preact/hooks';
import type { FileSearchResult } from '../../records';

/** Thumbnails handed to the cards per step once the whole list is drawn. */
const THUMBNAILS_PER_STEP = 50;

/** Each path with the thumbnail its card was given, for one search answer. */
interface Given {
  answer: FileSearchResult[];
  thumbnails: ReadonlyMap<string, string>;
}

/**
 * Which cards show their thumbnail. Taking in a data URL costs WebKit's main
 * thread about half a millisecond before the picture is even decoded, so 250 of
 * them at once would hold the list back by a large part of a second. The first
 * `firstCount` cards of the list (a screenful) show theirs at once; once the
 * whole list is drawn, the others get theirs in list order, a few per task, so
 * the page answers input in between. A card keeps its thumbnail across sorts,
 * filters and repeated searches while its data URL stays the same.
 */
export function useThumbnailFill(
  answer: FileSearchResult[],
  visible: FileSearchResult[],
  firstCount: number,
  wholeDrawn: boolean,
): (file: FileSearchResult, index: number) => boolean {
  let [given, setGiven] = useState<Given>({ answer, thumbnails: new Map() });
  if (given.answer !== answer) {
    // A new answer keeps what was given for the same path and the same picture.
    // An empty answer (the results cleared) keeps nothing.
    given = { answer, thumbnails: stillCurrent(given.thumbnails, answer) };
    setGiven(given);
  }
  const { thumbnails } = given;

  useEffect(() => {
    if (!wholeDrawn) return;
    const next = visible
      .filter((file) => file.thumbnail_path !== null && thumbnails.get(file.path) !== file.thumbnail_path)
      .slice(0, THUMBNAILS_PER_STEP);
    if (next.length === 0) return;
    const timer = window.setTimeout(() => {
      const more = new Map(thumbnails);
      for (const file of next) more.set(file.path, file.thumbnail_path!);
      setGiven({ answer, thumbnails: more });
    });
    return () => clearTimeout(timer);
  }, [answer, visible, thumbnails, wholeDrawn]);

  return useCallback(
    (file, index) =>
      file.thumbnail_path !== null && (index < firstCount || thumbnails.get(file.path) === file.thumbnail_path),
    [thumbnails, firstCount],
  );
}

function stillCurrent(thumbnails: ReadonlyMap<string, string>, answer: FileSearchResult[]): Map<string, string> {
  const kept = new Map<string, string>();
  for (const file of answer) {
    if (file.thumbnail_path !== null && thumbnails.get(file.path) === file.thumbnail_path) {
      kept.set(file.path, file.thumbnail_path);
    }
  }
  return kept;
}
