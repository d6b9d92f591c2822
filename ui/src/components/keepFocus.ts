// Keeps keyboard focus on the screen when a redraw disables or removes the
// focused control. WebKit drops focus to the top of the page in both cases (a
// disabled control loses it at the next style update); instead the control
// says where focus goes:
//
//   data-refocus="id ..."     on a control: the first enabled control of these ids
//                             when it is disabled, the first one present when it is
//                             removed.
//   data-refocus-list="id"    on a list: when an item goes, the first control of the
//                             item that took its place (else of the item before it),
//                             and the control with this id once the list is empty.
//   data-focus-park           on a region that takes focus from script only: where
//                             focus waits, inside the region, while the control it
//                             belongs to is disabled with nowhere enabled to go (a
//                             reset running, a folder removal counted as a search).
//                             It returns as soon as the control, or its replacement,
//                             is enabled, unless the user has moved it meanwhile.

const CONTROL = 'button, input, select, textarea, [tabindex]';

interface Focused {
  element: HTMLElement;
  /** The list the control sits in, and its item's place there, as last seen. */
  list: HTMLElement | null;
  index: number;
  /** Where focus waits for it. */
  park: HTMLElement | null;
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
  /** The region focus is waiting in, put there by us. */
  let parked: HTMLElement | null = null;

  const remember = (element: HTMLElement) => {
    const list = element.closest<HTMLElement>('[data-refocus-list]');
    const park = element.closest<HTMLElement>('[data-focus-park]');
    focused = { element, list, index: list ? itemIndex(list, element) : -1, park };
  };

  const onFocusIn = (e: FocusEvent) => {
    if (e.target === parked) return;
    parked = null;
    if (e.target instanceof HTMLElement) remember(e.target);
  };

  const moveTo = (target: HTMLElement) => {
    parked = null;
    target.focus();
  };

  const wait = (park: HTMLElement | null) => {
    if (!park || parked === park) return;
    parked = park;
    park.focus({ preventScroll: true });
  };

  const check = () => {
    if (!focused) return;
    const { element } = focused;
    const active = doc.activeElement;
    const waiting = parked !== null && active === parked;
    const dropped = waiting || !active || active === doc.body || !active.isConnected;
    if (element.isConnected) {
      if (focused.list) focused.index = itemIndex(focused.list, element);
      if (isDisabled(element)) {
        if (active !== element && !dropped) return;
        const target = byIds(element.dataset.refocus).find((candidate) => !isDisabled(candidate));
        if (target) moveTo(target);
        else wait(focused.park);
      } else if (waiting) {
        moveTo(element);
      }
      return;
    }
    if (!dropped) return;
    const target = replacement(focused);
    if (target && !isDisabled(target)) moveTo(target);
    else if (target) wait(focused.park);
  };

  const observer = new MutationObserver(check);
  observer.observe(doc.body, { subtree: true, childList: true, attributes: true, attributeFilter: ['disabled'] });
  doc.addEventListener('focusin', onFocusIn);
  return () => {
    observer.disconnect();
    doc.removeEventListener('focusin', onFocusIn);
  };
}
