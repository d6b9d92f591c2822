import { useLayoutEffect, useRef } from 'preact/hooks';
import styles from './PreviewOverlay.module.css';

interface Props {
  /** The thumbnail data URL; the image is never drawn larger than itself. */
  image: string;
  /** The name of the file shown, which names the dialog and its image; null when it is no longer listed. */
  name: string | null;
  onClose: () => void;
}

/** Closes on a click outside the image; Escape is handled by the window's key handler. */
export function PreviewOverlay({ image, name, onClose }: Props) {
  const layerRef = useRef<HTMLDivElement>(null);
  // Read while drawing, before the screen behind turns inert and WebKit drops its focus.
  const before = useRef(document.activeElement as HTMLElement | null);
  useLayoutEffect(() => {
    // Keyboard users land in the dialog; the previous focus returns when it closes,
    // after the redraw that closes it: until then the screen behind is inert.
    layerRef.current?.focus();
    const previous = before.current;
    return () => queueMicrotask(() => previous?.focus?.());
  }, []);
  return (
    <div
      ref={layerRef}
      class={styles.layer}
      role="dialog"
      aria-modal="true"
      aria-label={name === null ? 'Thumbnail preview' : `Preview of ${name}`}
      tabIndex={0}
      data-testid="preview-overlay"
      onClick={onClose}
      onContextMenu={(e) => e.preventDefault()}
    >
      <img class={styles.image} src={image} alt={name ?? 'Thumbnail preview'} onClick={(e) => e.stopPropagation()} />
    </div>
  );
}
