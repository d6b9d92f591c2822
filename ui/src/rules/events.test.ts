import { describe, expect, it } from 'vitest';
import type { DragDropEvent, EventName } from '../bridge';
import { reduceDragDrop, reduceEvent, type FollowUp } from './events';
import { initialUiState, type UiState } from './uiState';

const base = initialUiState(0);

describe('reduceEvent', () => {
  it.each<[EventName, unknown, string, Partial<UiState>, FollowUp[]]>([
    ['scan-progress', 'Indexed 500/900', '', { statusMessage: 'Indexed 500/900' }, []],
    ['scan-status', { running: true }, 'cat', { scanRunning: true }, []],
    ['scan-status', { running: false }, '', { scanRunning: false }, ['refreshFolders']],
    ['scan-status', { running: false }, '   ', { scanRunning: false }, ['refreshFolders']],
    ['scan-status', { running: false }, ' cat ', { scanRunning: false }, ['refreshFolders', 'runSearch']],
    ['reset-status', { running: true }, 'cat', { resetRunning: true }, []],
    ['reset-status', { running: false }, 'cat', { resetRunning: false }, ['refreshFolders']],
    ['thumbnail-status', { running: true }, 'cat', { thumbnailsRunning: true }, []],
    ['thumbnail-status', { running: false }, '', { thumbnailsRunning: false }, []],
    ['thumbnail-status', { running: false }, 'cat', { thumbnailsRunning: false }, ['runSearch']],
  ])('%s %j with query %j', (name, payload, queryText, patch, followUps) => {
    expect(reduceEvent({ ...base, queryText }, name, payload as never)).toEqual({ patch, followUps });
  });
});

describe('reduceDragDrop', () => {
  const position = { x: 1, y: 2 };
  it.each<[DragDropEvent, Partial<UiState>, string[] | null]>([
    [{ type: 'enter', paths: ['/a'], position }, { dragHover: true }, null],
    [{ type: 'over', position }, {}, null],
    [{ type: 'leave' }, { dragHover: false }, null],
    [{ type: 'drop', paths: ['/a', '/b'], position }, {}, ['/a', '/b']],
    [{ type: 'drop', paths: [], position }, {}, []],
  ])('%j', (event, patch, dropped) => {
    expect(reduceDragDrop(event)).toEqual({ patch, dropped });
  });
});
