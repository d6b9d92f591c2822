// Records that cross the command bridge, in the JSON form the back end writes.

export interface FolderRecord {
  id: number;
  path: string;
}

export interface FileSearchResult {
  path: string;
  filename: string;
  extension: string | null;
  size_bytes: number;
  modified_at: number;
  /** The thumbnail itself as a "data:image/jpeg;base64," URL, not a path. */
  thumbnail_path: string | null;
}

export interface ArchiveSearchResult {
  archive_path: string;
  entry_path: string;
}

export interface JobStatus {
  running: boolean;
}
