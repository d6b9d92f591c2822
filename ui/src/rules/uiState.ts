// The screen's one state record. Nothing of it is stored: a reload starts
// again from `initialUiState`.

import type { ArchiveSearchResult, FileSearchResult, FolderRecord } from '../records';

export type SortMode = 'newest' | 'largest' | 'name';
export type TypeFilter = 'all' | 'images' | 'videos';
export type LayoutMode = 'grid' | 'compact';

export interface UiState {
  queryText: string;
  fileResults: FileSearchResult[];
  archiveResults: ArchiveSearchResult[];
  folderList: FolderRecord[];
  /** The last "scan-progress" text; never cleared. */
  statusMessage: string;
  errorMessage: string | null;
  /** A search or a folder removal is in progress. */
  searching: boolean;
  scanRunning: boolean;
  thumbnailsRunning: boolean;
  resetRunning: boolean;
  dragHover: boolean;
  sortMode: SortMode;
  typeFilter: TypeFilter;
  layoutMode: LayoutMode;
  selectedPath: string | null;
  /** A thumbnail data URL shown in the preview overlay. */
  previewImage: string | null;
  resetArmed: boolean;
  resetReady: boolean;
  /** Clock times in milliseconds. */
  resetWaitUntil: number | null;
  resetExpiresAt: number | null;
  clockNow: number;
}

export function initialUiState(startedAt: number): UiState {
  return {
    queryText: '',
    fileResults: [],
    archiveResults: [],
    folderList: [],
    statusMessage: '',
    errorMessage: null,
    searching: false,
    scanRunning: false,
    thumbnailsRunning: false,
    resetRunning: false,
    dragHover: false,
    sortMode: 'newest',
    typeFilter: 'all',
    layoutMode: 'grid',
    selectedPath: null,
    previewImage: null,
    resetArmed: false,
    resetReady: false,
    resetWaitUntil: null,
    resetExpiresAt: null,
    clockNow: startedAt,
  };
}
