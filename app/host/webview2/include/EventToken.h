// WebView2.h asks for <EventToken.h>; mingw-w64 names the same header in lower case.
#pragma once
#include <eventtoken.h>
