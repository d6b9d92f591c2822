import { describe, expect, it } from 'vitest';
import { canSearch, canStartFolderWork, canStartJob, canStopGenerate, canStopScan, isBusy } from './busyRule';

const none = { searching: false, scanRunning: false, thumbnailsRunning: false, resetRunning: false };

describe('busy rule', () => {
  // busy, folder work (Add Folder, drop zone, drop, Re-Scan, Remove), job start
  // (Generate, Reset), Stop Scan, Stop Generate, Search
  it.each([
    ['nothing running', {}, [false, true, true, false, false, true]],
    ['a search', { searching: true }, [true, false, true, false, false, false]],
    ['a scan', { scanRunning: true }, [true, false, false, true, false, true]],
    ['thumbnails', { thumbnailsRunning: true }, [true, false, false, false, true, true]],
    ['a reset', { resetRunning: true }, [true, false, false, false, false, true]],
  ])('%s', (_name, flags, expected) => {
    const s = { ...none, ...flags };
    expect([isBusy(s), canStartFolderWork(s), canStartJob(s), canStopScan(s), canStopGenerate(s), canSearch(s)]).toEqual(
      expected,
    );
  });
});
