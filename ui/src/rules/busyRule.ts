// Which controls are usable. Each action checks its own rule again when it
// runs, so a press that slips through while disabled still does nothing.

import type { UiState } from './uiState';

type Flags = Pick<UiState, 'searching' | 'scanRunning' | 'thumbnailsRunning' | 'resetRunning'>;

export function isBusy(s: Flags): boolean {
  return s.searching || s.scanRunning || s.thumbnailsRunning || s.resetRunning;
}

/** A back-end job of any kind runs; a search alone does not count. */
export function isJobRunning(s: Omit<Flags, 'searching'>): boolean {
  return s.scanRunning || s.thumbnailsRunning || s.resetRunning;
}

/** Add Folder, the empty-state drop zone, a drop on the window, Re-Scan and Remove. */
export const canStartFolderWork = (s: Flags) => !isBusy(s);
/** Generate Thumbnails and the reset button: the back end keeps no two jobs apart, the page does. */
export const canStartJob = (s: Omit<Flags, 'searching'>) => !isJobRunning(s);
export const canStopScan = (s: Pick<Flags, 'scanRunning'>) => s.scanRunning;
export const canStopGenerate = (s: Pick<Flags, 'thumbnailsRunning'>) => s.thumbnailsRunning;
export const canSearch = (s: Pick<Flags, 'searching'>) => !s.searching;
