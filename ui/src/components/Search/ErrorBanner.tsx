import styles from './ErrorBanner.module.css';

/**
 * The last failure's text as the back end gave it; a click dismisses it. The
 * banner is a button, so Tab reaches it and Enter or Space dismiss it too. The
 * alert region around it stays in the page, empty while there is no failure,
 * and each text is a new element in it, so every new text is spoken.
 */
export function ErrorBanner({ message, onDismiss }: { message: string | null; onDismiss: () => void }) {
  return (
    <>
      <div role="alert" data-testid="error-line">
        {message !== null && (
          <button
            key={message}
            type="button"
            class={styles.banner}
            data-testid="error-banner"
            aria-describedby="error-banner-hint"
            data-refocus="search-box"
            onClick={onDismiss}
          >
            {message}
          </button>
        )}
      </div>
      <span id="error-banner-hint" hidden>
        Press to dismiss
      </span>
    </>
  );
}
