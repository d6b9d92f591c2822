#include "app/jobs/archives/utf8_names.h"

namespace shelvora {

// On Windows libarchive keeps each name in UTF-16 beside the local code page's text
// and converts it with the system's own calls, which no C locale changes.
Utf8NamesForThisThread::Utf8NamesForThisThread() = default;
Utf8NamesForThisThread::~Utf8NamesForThisThread() = default;

}  // namespace shelvora
