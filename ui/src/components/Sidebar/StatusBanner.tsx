import { isCompleteMessage } from '../../rules/format';
import styles from './StatusBanner.module.css';

/** The latest job message; green when it reports something complete. */
export function StatusBanner({ message }: { message: string }) {
  const tone = isCompleteMessage(message) ? 'complete' : 'neutral';
  return (
    <div class={`${styles.banner} ${styles[tone]}`} role="status" data-testid="status-banner" data-tone={tone}>
      {message}
    </div>
  );
}
