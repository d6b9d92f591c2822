import { isCompleteMessage } from '../../rules/format';
import styles from './StatusBanner.module.css';

/**
 * The latest job message; green when it reports something complete. The live
 * region is in the page from the start, empty until the first message, so a
 * screen reader speaks the first message too. Each message is a new element in
 * it: WebKit reports an added element to the screen reader, but not a text
 * changed in place.
 */
export function StatusBanner({ message }: { message: string }) {
  const tone = isCompleteMessage(message) ? 'complete' : 'neutral';
  return (
    <div role="status" data-testid="status-line">
      {message !== '' && (
        <div key={message} class={`${styles.banner} ${styles[tone]}`} data-testid="status-banner" data-tone={tone}>
          {message}
        </div>
      )}
    </div>
  );
}
