// What the back end's events and the window's drag-and-drop notifications do
// to the screen state. Pure: the follow-up calls are returned, not made.

import type { DragDropEvent, EventName, Events } from '../bridge';
import { hasQuery } from './query';
import type { UiState } from './uiState';

export type FollowUp = 'refreshFolders' | 'runSearch';

export interface EventOutcome {
  patch: Partial<UiState>;
  followUps: FollowUp[];
}

/**
 * Applies one event against the state as it stands when the event arrives,
 * so the text in the box is the text searched for, searched before or not.
 */
export function reduceEvent<K extends EventName>(state: UiState, name: K, payload: Events[K]): EventOutcome {
  if (name === 'scan-progress') {
    return { patch: { statusMessage: payload as string }, followUps: [] };
  }
  const running = (payload as Events['scan-status']).running === true;
  switch (name) {
    case 'scan-status':
      return {
        patch: { scanRunning: running },
        followUps: running ? [] : hasQuery(state) ? ['refreshFolders', 'runSearch'] : ['refreshFolders'],
      };
    case 'reset-status':
      return { patch: { resetRunning: running }, followUps: running ? [] : ['refreshFolders'] };
    case 'thumbnail-status':
      return {
        patch: { thumbnailsRunning: running },
        followUps: !running && hasQuery(state) ? ['runSearch'] : [],
      };
  }
  return { patch: {}, followUps: [] };
}

export interface DragOutcome {
  patch: Partial<UiState>;
  /** Paths to hand to the dropped-folder scan, on a drop only. */
  dropped: string[] | null;
}

export function reduceDragDrop(e: DragDropEvent): DragOutcome {
  switch (e.type) {
    case 'enter':
      return { patch: { dragHover: true }, dropped: null };
    case 'leave':
      return { patch: { dragHover: false }, dropped: null };
    case 'over':
      return { patch: {}, dropped: null };
    case 'drop':
      return { patch: {}, dropped: e.paths ?? [] };
  }
}
