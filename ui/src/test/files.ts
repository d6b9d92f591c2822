import type { FileSearchResult } from '../records';

/** A file hit with plain defaults; tests override what they look at. */
export function fileHit(over: Partial<FileSearchResult> & { path: string }): FileSearchResult {
  const filename = over.path.split(/[\\/]/).pop() ?? over.path;
  const dot = filename.lastIndexOf('.');
  return {
    filename,
    extension: dot > 0 ? filename.slice(dot + 1) : null,
    size_bytes: 1,
    modified_at: 1,
    thumbnail_path: null,
    ...over,
  };
}
