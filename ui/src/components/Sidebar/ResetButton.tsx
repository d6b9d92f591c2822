import { canStartJob } from '../../rules/busyRule';
import { resetLabel } from '../../rules/resetConfirm';
import type { UiState } from '../../rules/uiState';
import styles from './ResetButton.module.css';

interface Props {
  state: UiState;
  onPress: () => void;
}

/** Empties the catalogue behind a second press made between 2 s and 30 s after the first. */
export function ResetButton({ state, onPress }: Props) {
  return (
    <button
      type="button"
      id="reset-button"
      class={state.resetArmed ? `${styles.reset} ${styles.armed}` : styles.reset}
      data-armed={state.resetArmed ? 'true' : 'false'}
      disabled={!canStartJob(state)}
      onClick={onPress}
    >
      {resetLabel(state)}
    </button>
  );
}
