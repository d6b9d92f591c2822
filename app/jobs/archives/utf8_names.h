#pragma once
// While one lives, the calling thread's conversions of archive names (libarchive's,
// which go through the C library's current locale) take UTF-8 as the local text, so
// names come out the same in the window, whose toolkit set the user's locale, and in
// the bridge, which runs in the "C" locale where every name outside ASCII fails to
// convert. Only this thread is affected; the previous setting comes back at the end.

namespace shelvora {

class Utf8NamesForThisThread {
 public:
  Utf8NamesForThisThread();
  ~Utf8NamesForThisThread();
  Utf8NamesForThisThread(const Utf8NamesForThisThread&) = delete;
  Utf8NamesForThisThread& operator=(const Utf8NamesForThisThread&) = delete;

 private:
  void* previous_ = nullptr;  // the thread's locale before, when one was set
};

}  // namespace shelvora
