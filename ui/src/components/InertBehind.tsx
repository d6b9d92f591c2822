import type { ComponentChildren } from 'preact';
import styles from './InertBehind.module.css';

interface Props {
  inert: boolean;
  children: ComponentChildren;
}

/**
 * Makes what a scrolling area holds inert while a dialog covers it, without a
 * box of its own. The area itself stays live: WebKitGTK lost the wheel over an
 * area that had just stopped being inert (until the window was next redrawn), so
 * a preview closed by a click left the results deaf to the wheel.
 */
export function InertBehind({ inert, children }: Props) {
  return (
    <div class={styles.contents} inert={inert}>
      {children}
    </div>
  );
}
