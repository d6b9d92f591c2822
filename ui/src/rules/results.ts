// Filtering and sorting of the file hits, done on the page without asking
// the back end again. The input list is never reordered.

import type { FileSearchResult } from '../records';
import type { SortMode, TypeFilter, UiState } from './uiState';

const IMAGE_EXTENSIONS = new Set(['png', 'jpg', 'jpeg', 'webp']);
const VIDEO_EXTENSIONS = new Set(['mp4', 'mkv', 'webm', 'mov']);

export function passesTypeFilter(file: FileSearchResult, filter: TypeFilter): boolean {
  const ext = (file.extension ?? '').toLowerCase();
  switch (filter) {
    case 'all':
      return true;
    case 'images':
      return IMAGE_EXTENSIONS.has(ext);
    case 'videos':
      return VIDEO_EXTENSIONS.has(ext);
  }
}

const COMPARE: Record<SortMode, (a: FileSearchResult, b: FileSearchResult) => number> = {
  newest: (a, b) => b.modified_at - a.modified_at,
  largest: (a, b) => b.size_bytes - a.size_bytes,
  // Default locale and options: digits compare as characters, so "a10" < "a9".
  name: (a, b) => a.filename.localeCompare(b.filename),
};

/** A filtered copy of `files`, stably sorted: equal files keep the back end's order. */
export function visibleFiles(
  files: readonly FileSearchResult[],
  filter: TypeFilter,
  sort: SortMode,
): FileSearchResult[] {
  return files.filter((f) => passesTypeFilter(f, filter)).sort(COMPARE[sort]);
}

/**
 * The name of the file the preview shows: the selected file when the preview
 * holds its thumbnail (a right-click selects what it previews), otherwise the
 * first file with that thumbnail; null when no listed file has it any more.
 */
export function previewName(state: Pick<UiState, 'fileResults' | 'selectedPath' | 'previewImage'>): string | null {
  const { fileResults, selectedPath, previewImage } = state;
  if (previewImage === null) return null;
  const shown = (f: FileSearchResult) => f.thumbnail_path === previewImage;
  const file = fileResults.find((f) => f.path === selectedPath && shown(f)) ?? fileResults.find(shown);
  return file?.filename ?? null;
}
