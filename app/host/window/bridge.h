#pragma once
// Connects the page's command calls to the command queue: injects the page-side
// script (window.shelvora) into the top frame at document start and takes the
// calls on the main thread. Only the page on shelvora://app/ is answered; calls
// made while the view shows anything else are refused.

#include <webkit2/webkit2.h>

#include "app/host/page/command_queue.h"

namespace shelvora {

// Call before the view loads; the queue must outlive the view.
void install_bridge(WebKitWebView* view, CommandQueue& queue);

}  // namespace shelvora
