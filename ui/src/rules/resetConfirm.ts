// The two-stage reset confirmation: a first press arms it, a press between
// 2 s and 30 s later resets. All times are clock readings in milliseconds,
// handed in so the rules can be checked without a real clock.

import { isJobRunning } from './busyRule';
import type { UiState } from './uiState';

export const RESET_WAIT_MS = 2000;
export const RESET_WINDOW_MS = 30000;
export const RESET_TICK_MS = 250;

type ResetFields = Pick<UiState, 'resetArmed' | 'resetReady' | 'resetWaitUntil' | 'resetExpiresAt' | 'clockNow'>;
type ResetView = ResetFields & Pick<UiState, 'resetRunning'>;
type PressState = ResetFields & Pick<UiState, 'scanRunning' | 'thumbnailsRunning' | 'resetRunning'>;

export const DISARMED = {
  resetArmed: false,
  resetReady: false,
  resetWaitUntil: null,
  resetExpiresAt: null,
} as const satisfies Partial<ResetFields>;

function secondsUntil(until: number | null, now: number): number {
  if (until === null) return 0;
  return Math.max(0, Math.ceil((until - now) / 1000));
}

export const waitSeconds = (s: ResetFields) => secondsUntil(s.resetWaitUntil, s.clockNow);
export const confirmSeconds = (s: ResetFields) => secondsUntil(s.resetExpiresAt, s.clockNow);

/** Lapses or readies an armed confirmation according to `clockNow`. */
export function settleReset<S extends ResetFields>(s: S): S {
  if (!s.resetArmed || s.resetExpiresAt === null) return s;
  if (s.clockNow >= s.resetExpiresAt) return { ...s, ...DISARMED };
  if (s.resetWaitUntil !== null && s.clockNow >= s.resetWaitUntil && !s.resetReady) {
    return { ...s, resetReady: true };
  }
  return s;
}

/** One tick of the 250 ms ticker that runs while the confirmation is armed. */
export function tickReset<S extends ResetFields>(s: S, now: number): S {
  return settleReset({ ...s, clockNow: now });
}

export type ResetPress =
  | { kind: 'ignored' }
  | { kind: 'armed'; patch: Partial<ResetFields> }
  | { kind: 'lapsed'; patch: Partial<ResetFields> }
  | { kind: 'confirmed' };

/** What a press of the reset button at clock time `t` does (not `clockNow`: the ticker may lag). */
export function pressReset(s: PressState, t: number): ResetPress {
  if (isJobRunning(s)) return { kind: 'ignored' };
  if (!s.resetArmed) {
    return {
      kind: 'armed',
      patch: {
        resetArmed: true,
        resetReady: false,
        resetWaitUntil: t + RESET_WAIT_MS,
        resetExpiresAt: t + RESET_WINDOW_MS,
        clockNow: t,
      },
    };
  }
  if (s.resetWaitUntil !== null && t < s.resetWaitUntil) return { kind: 'ignored' };
  if (s.resetExpiresAt !== null && t > s.resetExpiresAt) return { kind: 'lapsed', patch: { ...DISARMED } };
  return { kind: 'confirmed' };
}

export function resetLabel(s: ResetView): string {
  if (s.resetRunning) return 'RESETTING...';
  if (s.resetArmed && s.resetReady) return `CONFIRM INDEX RESET (${confirmSeconds(s)}s)`;
  if (s.resetArmed) return `WAIT ${waitSeconds(s)}s`;
  return 'Reset-DB';
}
