/*
 * Checks both directions of the command protocol: a line of text read into a request, and a result
 * or an error written as an answer. A request carries its id beside the call, so a refused line
 * can still be answered under its own id. The reading tests cover good lines, the refusal messages
 * and the nesting limit. The writing test compares exact text, so the order of the keys counts
 * too.
 */
#include "app/commands/wire.h"

#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

namespace shelvora {

TEST(Wire, ReadsARequestAndSaysWhatIsWrongWithAnythingElse) {
  Request request = read_request(R"({"id":7,"cmd":"remove_folder","args":{"id":5}})");
  ASSERT_TRUE(request.call);
  EXPECT_EQ(request.id, Json(7));
  EXPECT_EQ(request.call->command, "remove_folder");
  EXPECT_EQ(request.call->args, Json::parse(R"({"id":5})"));

  // A missing id reads as null and missing args as an empty object, so a command gets an object
  // even when none was sent.
  Request without_args = read_request(R"({"cmd":"get_folders"})");
  ASSERT_TRUE(without_args.call);
  EXPECT_EQ(without_args.id, Json(nullptr));
  EXPECT_EQ(without_args.call->args, Json::object());

  const std::string not_a_call = "Invalid request: expected a JSON object with a string \"cmd\"";
  const std::string not_json = "Invalid request: the line is not valid JSON";
  const std::string not_utf8 = "Invalid request: the line is not valid UTF-8";
  // The id comes back wherever it can be read, so the caller can match the answer.
  const std::vector<std::tuple<std::string, std::string, Json>> cases{
      {"", not_json, nullptr},
      {"not json", not_json, nullptr},
      {R"({"id":3,"cmd":"get_folders",)", not_json, 3},
      {R"({"cmd":"x","id":[1], ])", not_json, nullptr},
      {"{\"id\":\"a\",\"cmd\":\"search_files\",\"args\":{\"query\":\"\xff\"}}", not_utf8, "a"},
      {"{\"cmd\":\"\xc3\",\"id\":4}", not_utf8, nullptr},
      {"[]", not_a_call, nullptr},
      {R"({"args":{}})", not_a_call, nullptr},
      {R"({"id":"x","cmd":1})", not_a_call, "x"},
      {R"({"cmd":null})", not_a_call, nullptr},
  };
  // Whether a broken line yields its id depends on the order: the id before the stray \xff is
  // found, the one after \xc3 is not. An array as id in a broken line comes back as null.
  for (const auto& [line, why, id] : cases) {
    Request refused = read_request(line);
    ASSERT_FALSE(refused.call) << line;
    EXPECT_EQ(refused.call.error().text, why) << line;
    EXPECT_EQ(refused.id, id) << line;
  }
}

TEST(Wire, RefusesNestingDeeperThanTheLimitBeforeBuildingIt) {
  // Builds a request whose args are `depth` arrays inside one another, closed again so that the
  // JSON itself is valid.
  auto nested = [](std::size_t depth) {
    return R"({"id":1,"cmd":"get_folders","args":)" + std::string(depth, '[') + std::string(depth, ']') + "}";
  };
  // The outer object is one level.
  EXPECT_TRUE(read_request(nested(kMaxRequestDepth - 1)).call);
  // With the outer object this makes one level more than the limit; the line above sits exactly on
  // it.
  Request deep = read_request(nested(kMaxRequestDepth));
  ASSERT_FALSE(deep.call);
  // The number is spelled out here, unlike the depths above, which follow kMaxRequestDepth.
  EXPECT_EQ(deep.call.error().text, "Invalid request: nested deeper than 256 levels");
  EXPECT_EQ(deep.id, Json(1)) << "the id came before the nesting";
  // Brackets inside strings are text, not nesting.
  const std::string in_text = R"({"cmd":"x","args":{"q":")" + std::string(100000, '[') + R"(\""}})";
  // The string ends with an escaped quote, which does not close it.
  EXPECT_TRUE(read_request(in_text).call);
  // A million levels is refused at once, not parsed.
  EXPECT_FALSE(read_request(nested(1000000)).call);
}

TEST(Wire, AnswersWithAnEnvelopeThatSurvivesAnyBytes) {
  EXPECT_EQ(answer_text(Json::parse(R"([{"id":1,"path":"/a"}])")), R"({"ok":[{"id":1,"path":"/a"}]})");
  EXPECT_EQ(answer_text(Json(nullptr)), R"({"ok":null})");
  // An error goes under "err" in place of "ok", with its quotes escaped.
  EXPECT_EQ(answer_text(fail("disk on fire: \"x\" (os error 5)")),
            R"json({"err":"disk on fire: \"x\" (os error 5)"})json");
  // A file name that is not UTF-8 must not end the program.
  EXPECT_EQ(answer_text(Json(std::string("/bad\xff name"))), "{\"ok\":\"/bad\xEF\xBF\xBD name\"}");
  // The id is passed by pointer and is optional: the answers above have no id key, and here it
  // stands before the result.
  const Json id = "a";
  EXPECT_EQ(answer_text(Json(1), &id), R"({"id":"a","ok":1})");
  EXPECT_EQ(answer_text(fail("no"), &id), R"({"id":"a","err":"no"})");
}

}  // namespace shelvora
