import type { ComponentChildren } from 'preact';
import styles from './InertBehind.module.css';

interface Props {
  inert: boolean;
  children: ComponentChildren;
}

/**
 * Makes what a scrolling area holds inert while a dialog covers it, without a
 * box of its own. The area itself stays live: WebKit drops wheel turns over an
 * area that has just stopped being inert until its next paint, so a preview
 * closed by a click would leave the results unscrollable by the wheel.
 */
export function InertBehind({ inert, children }: Props) {
  return (
    <div class={styles.contents} inert={inert}>
      {children}
    </div>
  );
}
