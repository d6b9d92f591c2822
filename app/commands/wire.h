#pragma once
// The wire between a host and the dispatcher, the same for the window and the
// headless bridge: reading a command call, running it so that exactly one answer
// comes back whatever happens, and writing that answer.

#include <cstddef>
#include <string>
#include <string_view>

#include "app/commands/dispatch.h"

namespace shelvora {

// Deeper requests are refused before they are built: no command needs more than
// two levels, and copying or freeing a deep value would recurse once per level.
inline constexpr std::size_t kMaxRequestDepth = 256;

struct Call {
  std::string command;
  Json args;  // {} when the request carries none
};

struct Request {
  Json id;  // the request's "id", null when it has none or cannot be read
  Result<Call> call;
};

// {"id": any, "cmd": "name", "args": any}; fails with a text saying what is wrong
// when the text is no such object.
Request read_request(std::string_view text);

// Runs the command through the dispatcher; an exception becomes the call's failure
// text instead of ending the program, and reply is called exactly once. One call
// at a time, as dispatch.
void dispatch_guarded(std::string_view command, const Json& args, const AppHandle& app, Reply reply);

// {"ok": value} or {"err": "text"}, with "id" first when given. Compact; bytes that
// are not UTF-8 become U+FFFD, never a failure.
std::string answer_text(const Result<Json>& outcome, const Json* id = nullptr);

}  // namespace shelvora
