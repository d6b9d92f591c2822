#include <locale.h>

#include "app/jobs/archives/utf8_names.h"

namespace shelvora {

namespace {

// Made once and never freed: every listing thread may use it.
locale_t utf8_character_locale() {
  static const locale_t made = newlocale(LC_CTYPE_MASK, "C.UTF-8", static_cast<locale_t>(0));
  return made;
}

}  // namespace

Utf8NamesForThisThread::Utf8NamesForThisThread() {
  // Without the locale (a system that lacks it) the thread's own stays in force.
  if (const locale_t utf8 = utf8_character_locale()) previous_ = uselocale(utf8);
}

Utf8NamesForThisThread::~Utf8NamesForThisThread() {
  if (previous_) uselocale(static_cast<locale_t>(previous_));
}

}  // namespace shelvora
