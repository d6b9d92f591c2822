/*
 * Feeds parsed JSON arguments to require_int64 and require_string and checks either the decoded
 * value or the exact error text, so rewording a message in the decoders breaks these tests.
 */
#include "app/commands/args.h"

#include <gtest/gtest.h>

namespace shelvora {

TEST(CommandArgs, DecodesIntegerIds) {
  // The two extremes must come back exact: INT64_MAX has no exact double, so decoding through
  // floating point would fail here. Keys other than the one asked for are ignored.
  const std::pair<const char*, std::int64_t> accepted[] = {
      {R"({"id":5})", 5},
      {R"({"id":-1})", -1},
      {R"({"id":9223372036854775807})", INT64_MAX},
      {R"({"id":-9223372036854775808})", INT64_MIN},
      {R"({"id":7,"extra":true})", 7},
  };
  for (const auto& [args, id] : accepted) {
    auto decoded = require_int64(Json::parse(args), "remove_folder", "id");
    ASSERT_TRUE(decoded) << args << ": " << decoded.error().text;
    EXPECT_EQ(*decoded, id);
  }
}

TEST(CommandArgs, RefusesWhatIsNotAnIntegerWithTheCommandsText) {
  // A number written with a fraction or exponent is refused even when its value is whole, and 5e0
  // is reported as `5.0`. 9223372036854775808 is INT64_MAX + 1: still an integer, so the text
  // blames the value and not the type. An array as the whole arguments counts as a missing key.
  const std::pair<const char*, const char*> refused[] = {
      {R"({"id":5.0})", "invalid type: floating point `5.0`, expected i64"},
      {R"({"id":5e0})", "invalid type: floating point `5.0`, expected i64"},
      {R"({"id":"5"})", "invalid type: string \"5\", expected i64"},
      {R"({"id":9223372036854775808})", "invalid value: integer `9223372036854775808`, expected i64"},
      {R"({"id":null})", "invalid type: null, expected i64"},
      {R"({"id":true})", "invalid type: boolean `true`, expected i64"},
      {R"({"id":[1]})", "invalid type: sequence, expected i64"},
      {R"({})", "command remove_folder missing required key id"},
      {R"([])", "command remove_folder missing required key id"},
  };
  for (const auto& [args, detail] : refused) {
    auto decoded = require_int64(Json::parse(args), "remove_folder", "id");
    ASSERT_FALSE(decoded) << args;
    // Rows hold only the part after this shared prefix, which names the key and the command.
    EXPECT_EQ(decoded.error().text, std::string("invalid args `id` for command `remove_folder`: ") + detail) << args;
  }
}

TEST(CommandArgs, StringsMustBeJsonStrings) {
  EXPECT_EQ(*require_string(Json::parse(R"({"path":"/a b","limit":3})"), "scan_folder", "path"), "/a b");
  EXPECT_EQ(require_string(Json::parse("{}"), "scan_folder", "path").error().text,
            "invalid args `path` for command `scan_folder`: command scan_folder missing required key path");
  // A key present with null is a wrong type, not a missing key.
  EXPECT_EQ(require_string(Json::parse(R"({"path":null})"), "scan_folder", "path").error().text,
            "invalid args `path` for command `scan_folder`: invalid type: null, expected a string");
  EXPECT_EQ(require_string(Json::parse(R"({"query":1})"), "search_files", "query").error().text,
            "invalid args `query` for command `search_files`: invalid type: integer `1`, expected a string");
}

}  // namespace shelvora
