import { describe, expect, it } from 'vitest';
import { DISARMED, confirmSeconds, pressReset, resetLabel, tickReset, waitSeconds } from './resetConfirm';
import { initialUiState, type UiState } from './uiState';

const idle = initialUiState(0);

function pressAt(s: UiState, t: number): UiState {
  const press = pressReset(s, t);
  return press.kind === 'armed' || press.kind === 'lapsed' ? { ...s, ...press.patch } : s;
}

/** Arms at `start`, then runs the 250 ms ticker up to `until`. */
function armedAndTicked(start: number, until: number): UiState {
  let s = pressAt(idle, start);
  for (let t = start + 250; t <= until; t += 250) s = tickReset(s, t);
  return s;
}

describe('reset label over time', () => {
  it.each([
    [0, 'WAIT 2s'],
    [750, 'WAIT 2s'],
    [1000, 'WAIT 1s'],
    [1750, 'WAIT 1s'],
    [2000, 'CONFIRM INDEX RESET (28s)'],
    [2750, 'CONFIRM INDEX RESET (28s)'],
    [3000, 'CONFIRM INDEX RESET (27s)'],
    [29000, 'CONFIRM INDEX RESET (1s)'],
    [29750, 'CONFIRM INDEX RESET (1s)'],
    [30000, 'Reset-DB'],
  ])('%d ms after the first press: %s', (elapsed, label) => {
    expect(resetLabel(armedAndTicked(1_000_000, 1_000_000 + elapsed))).toBe(label);
  });

  it('is back to idle once lapsed, with nothing left armed', () => {
    const s = armedAndTicked(0, 30000);
    expect(s).toMatchObject(DISARMED);
    expect([waitSeconds(s), confirmSeconds(s)]).toEqual([0, 0]);
  });

  it('reads RESETTING... while the back end resets, armed or not', () => {
    expect(resetLabel({ ...idle, resetRunning: true })).toBe('RESETTING...');
    expect(resetLabel({ ...armedAndTicked(0, 2000), resetRunning: true })).toBe('RESETTING...');
  });
});

describe('reset press', () => {
  const armedAtZero = pressAt(idle, 0);

  it('arms on the first press, timed from the press itself', () => {
    expect(pressReset({ ...idle, clockNow: 1 }, 5000)).toEqual({
      kind: 'armed',
      patch: { resetArmed: true, resetReady: false, resetWaitUntil: 7000, resetExpiresAt: 35000, clockNow: 5000 },
    });
  });

  it.each<[string, Partial<UiState>, number, string]>([
    ['a press 1.5 s after the first', {}, 1500, 'ignored'],
    ['a press at 2 s before any tick readied it', {}, 2000, 'confirmed'],
    ['a press at the last moment', {}, 30000, 'confirmed'],
    ['a press after the window, before the lapsing tick', {}, 30001, 'lapsed'],
    ['a press while a scan runs', { scanRunning: true }, 5000, 'ignored'],
    ['a press while thumbnails run', { thumbnailsRunning: true }, 5000, 'ignored'],
    ['a press while a reset runs', { resetRunning: true }, 5000, 'ignored'],
  ])('%s is %s', (_name, flags, t, kind) => {
    expect(pressReset({ ...armedAtZero, ...flags }, t).kind).toBe(kind);
  });

  it('does not arm while a job runs', () => {
    expect(pressReset({ ...idle, scanRunning: true }, 0).kind).toBe('ignored');
  });

  it('lapsing disarms completely', () => {
    const press = pressReset(armedAtZero, 40000);
    expect(press).toEqual({ kind: 'lapsed', patch: DISARMED });
  });
});
