#include "app/commands/wire.h"

#include <exception>
#include <memory>

#include "base/utf8.h"

namespace shelvora {

namespace {

constexpr const char* kNotACall = "Invalid request: expected a JSON object with a string \"cmd\"";

// The deepest nesting of arrays and objects in the text, counted without parsing;
// stops counting once past the limit.
std::size_t nesting_depth(std::string_view text) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > deepest) deepest = depth;
      if (deepest > kMaxRequestDepth) break;
    } else if ((c == ']' || c == '}') && depth > 0) {
      --depth;
    }
  }
  return deepest;
}

// Reads a line that is refused as a whole up to its fault, keeping the outer
// object's "id" when it comes before the fault and is a plain value; nothing deeper
// than the limit is built.
class IdBeforeFault {
 public:
  static Json read(std::string_view text) {
    IdBeforeFault reader;
    (void)Json::sax_parse(text, &reader, nlohmann::detail::input_format_t::json, /*strict=*/false);
    return reader.id_;
  }

  bool null() { return take(Json(nullptr)); }
  bool boolean(bool value) { return take(Json(value)); }
  bool number_integer(Json::number_integer_t value) { return take(Json(value)); }
  bool number_unsigned(Json::number_unsigned_t value) { return take(Json(value)); }
  bool number_float(Json::number_float_t value, const std::string&) { return take(Json(value)); }
  bool string(std::string& value) { return take(Json(value)); }
  bool binary(Json::binary_t&) { return take(nullptr); }
  bool start_object(std::size_t) { return enter(); }
  bool start_array(std::size_t) { return enter(); }
  bool end_object() { return leave(); }
  bool end_array() { return leave(); }
  bool key(std::string& name) {
    at_id_ = depth_ == 1 && name == "id";
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) { return false; }

 private:
  bool take(Json value) {
    if (at_id_ && depth_ == 1) id_ = std::move(value);
    at_id_ = false;
    return true;
  }
  bool enter() {
    at_id_ = false;  // an id that is an object or array is not read
    return ++depth_ <= kMaxRequestDepth;
  }
  bool leave() {
    --depth_;
    return true;
  }

  Json id_;
  std::size_t depth_ = 0;
  bool at_id_ = false;
};

Request refused(std::string_view text, std::string why) { return {IdBeforeFault::read(text), fail(std::move(why))}; }

}  // namespace

Request read_request(std::string_view text) {
  if (!is_valid_utf8(text)) return refused(text, "Invalid request: the line is not valid UTF-8");
  if (nesting_depth(text) > kMaxRequestDepth) {
    return refused(text, "Invalid request: nested deeper than " + std::to_string(kMaxRequestDepth) + " levels");
  }
  Json message = Json::parse(text, nullptr, /*allow_exceptions=*/false);
  if (message.is_discarded()) return refused(text, "Invalid request: the line is not valid JSON");
  if (!message.is_object()) return {nullptr, fail(kNotACall)};
  Request request{nullptr, fail(kNotACall)};
  if (auto id = message.find("id"); id != message.end()) request.id = std::move(*id);
  auto command = message.find("cmd");
  if (command == message.end() || !command->is_string()) return request;
  auto args = message.find("args");
  request.call = Call{command->get<std::string>(), args == message.end() ? Json::object() : std::move(*args)};
  return request;
}

void dispatch_guarded(std::string_view command, const Json& args, const AppHandle& app, Reply reply) {
  auto answered = std::make_shared<bool>(false);
  Reply once = [answered, reply = std::move(reply)](Result<Json> outcome) {
    if (*answered) return;
    *answered = true;
    reply(std::move(outcome));
  };
  try {
    dispatch(command, args, app, once);
  } catch (const std::exception& e) {
    once(fail("Command " + std::string(command) + " failed: " + e.what()));
  } catch (...) {
    once(fail("Command " + std::string(command) + " failed"));
  }
}

// Written piece by piece: an envelope object would copy the whole value first.
std::string answer_text(const Result<Json>& outcome, const Json* id) {
  std::string text = "{";
  if (id) text += "\"id\":" + json_text(*id) + ",";
  text += outcome ? "\"ok\":" + json_text(*outcome) : "\"err\":" + json_text(Json(outcome.error().text));
  text += '}';
  return text;
}

}  // namespace shelvora
