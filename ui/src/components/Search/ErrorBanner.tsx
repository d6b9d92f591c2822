import styles from './ErrorBanner.module.css';

/** The last failure's text as the back end gave it; a click dismisses it. */
export function ErrorBanner({ message, onDismiss }: { message: string; onDismiss: () => void }) {
  return (
    <div class={styles.banner} role="alert" data-testid="error-banner" onClick={onDismiss}>
      {message}
    </div>
  );
}
