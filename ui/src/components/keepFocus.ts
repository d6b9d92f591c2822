// Keeps keyboard focus on the screen when a redraw disables or removes the
// focused control. WebKit leaves focus on a control that becomes disabled but
// drops it to the top of the page when the control goes away; either way the
// control says where focus goes instead:
//
//   data-refocus="id ..."     on a control: the first enabled control of these ids
//                             when it is disabled, the first one present when it is
//                             removed. Without an enabled one, a disabled control
//                             keeps the focus.
//   data-refocus-list="id"    on a list: when an item goes, the first control of the
//                             item that took its place (else of the item before it),
//                             and the control with this id once the list is empty.
//
// A removed control's replacement may still be disabled (a folder removal counts
// as a search, which disables the folder buttons): focus moves to it as soon as
// it is enabled, unless the user has put focus somewhere else meanwhile.

const CONTROL = 'button, input, select, textarea, [tabindex]';

interface Focused {
  element: HTMLElement;
  /** The list the control sits in, and its item's place there, as last seen. */
  list: HTMLElement | null;
  index: number;
}

const isDisabled = (element: Element) => (element as HTMLButtonElement).disabled === true;

function byIds(ids: string | undefined): HTMLElement[] {
  return (ids ?? '')
    .split(' ')
    .filter(Boolean)
    .map((id) => document.getElementById(id))
    .filter((element): element is HTMLElement => element !== null);
}

function itemIndex(list: HTMLElement, element: HTMLElement): number {
  return Array.prototype.findIndex.call(list.children, (item: Element) => item.contains(element));
}

/** Where focus goes once the focused control has left the page. */
function replacement(focused: Focused): HTMLElement | null {
  const { list, index } = focused;
  if (list?.isConnected) {
    const item = list.children[index] ?? list.children[index - 1];
    if (item) return item.querySelector<HTMLElement>(CONTROL);
    return byIds(list.dataset.refocusList)[0] ?? null;
  }
  return byIds(focused.element.dataset.refocus)[0] ?? null;
}

/** Watches the document from now on; returns the function that stops watching. */
export function keepFocus(doc: Document = document): () => void {
  let focused: Focused | null = null;

  const remember = (element: HTMLElement) => {
    const list = element.closest<HTMLElement>('[data-refocus-list]');
    focused = { element, list, index: list ? itemIndex(list, element) : -1 };
  };

  const onFocusIn = (e: FocusEvent) => {
    if (e.target instanceof HTMLElement) remember(e.target);
  };

  const check = () => {
    if (!focused) return;
    const { element } = focused;
    const active = doc.activeElement;
    const dropped = !active || active === doc.body || !active.isConnected;
    if (element.isConnected) {
      if (focused.list) focused.index = itemIndex(focused.list, element);
      if (!isDisabled(element) || (active !== element && !dropped)) return;
      const target = byIds(element.dataset.refocus).find((candidate) => !isDisabled(candidate));
      target?.focus();
      return;
    }
    if (!dropped) return;
    const target = replacement(focused);
    // A disabled replacement cannot take focus yet: try again after the next change.
    if (target && !isDisabled(target)) target.focus();
  };

  const observer = new MutationObserver(check);
  observer.observe(doc.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['disabled'] });
  doc.addEventListener('focusin', onFocusIn);
  return () => {
    observer.disconnect();
    doc.removeEventListener('focusin', onFocusIn);
  };
}
