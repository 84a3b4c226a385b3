/*
 * Pins the exact text that writeJson produces, the input that parseJson accepts or refuses, and
 * how the jsonread helpers turn an object's member into a typed value. The write tests build a
 * value in memory and compare bytes, while the read tests parse a literal first and so depend on
 * the parser as well. Trouble in any of the three is expected as a JsonError.
 */
#include "text/json_io.h"

#include <gtest/gtest.h>

#include <limits>

using namespace kvq;

TEST(JsonWrite, IndentedFormKeepsKeyOrderAndWritesRealsWithAFraction)
{
    Json doc = Json::object();
    doc["name"] = "装配\"线\"";
    doc["a"] = 2400.0;
    doc["n"] = 3;
    doc["list"] = Json::array({ 1, 0.5, true, nullptr });
    doc["empty"] = Json::object();
    doc["none"] = Json::array();
    doc["ctl"] = "a\tb\x01";
    // Members come out in the order they were inserted, so "name" stays ahead of "a". The real
    // 2400.0 keeps its fraction while the integer 3 has none, which keeps the two kinds apart in
    // the text. Empty containers stay on one line, and the Chinese text goes out unescaped.
    const QByteArray expected = "{\n"
                                "  \"name\": \"装配\\\"线\\\"\",\n"
                                "  \"a\": 2400.0,\n"
                                "  \"n\": 3,\n"
                                "  \"list\": [\n"
                                "    1,\n"
                                "    0.5,\n"
                                "    true,\n"
                                "    null\n"
                                "  ],\n"
                                "  \"empty\": {},\n"
                                "  \"none\": [],\n"
                                "  \"ctl\": \"a\\tb\\u0001\"\n"
                                "}";
    EXPECT_EQ(writeJson(doc, JsonStyle::Indented), expected);
    EXPECT_EQ(writeJson(doc, JsonStyle::Compact),
              QByteArray("{\"name\":\"装配\\\"线\\\"\",\"a\":2400.0,\"n\":3,\"list\":[1,0.5,true,null],"
                         "\"empty\":{},\"none\":[],\"ctl\":\"a\\tb\\u0001\"}"));
    // Reading the text back has to give an equal document, so neither the escapes nor the layout
    // may lose anything.
    EXPECT_EQ(parseJson(writeJson(doc, JsonStyle::Indented)), doc);
}

TEST(JsonWrite, RefusesNumbersThatAreNotFinite)
{
    // JSON has no spelling for these values. The number sits in an array inside an object, so the
    // refusal has to work for nested values too.
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() }) {
        Json doc = { { "x", Json::array({ bad }) } };
        EXPECT_THROW(writeJson(doc, JsonStyle::Indented), JsonError);
    }
}

TEST(JsonParse, DamagedInputFailsWithAMessage)
{
    // The rows cover, in turn: nothing at all, an open object, a bare word, a trailing comma, a
    // missing comma, a number above the range of a double, a byte that is never valid UTF-8, and
    // nesting so deep that unlimited recursion could exhaust the stack.
    const QByteArray bad[] = {
        "", "{", "not json", "{\"a\":1,}", "[1 2]", "1e400", "\"\xff\"", QByteArray(100000, '['),
    };
    for (const QByteArray& text : bad) {
        try {
            parseJson(text);
            // Reached when parseJson returns instead of throwing. The cut to 20 bytes keeps the
            // row of 100000 brackets out of the report.
            ADD_FAILURE() << text.left(20).constData();
        } catch (const JsonError& e) {
            EXPECT_FALSE(e.message().isEmpty());
        }
    }
}

TEST(JsonRead, MissingAndNullTakeTheDefaultWrongKindsFail)
{
    const Json obj = parseJson(R"({"t":"x","r":1,"f":2.9,"big":1e300,"neg":-5,"b":true,"n":null,"o":{},"a":[]})");
    EXPECT_EQ(jsonread::text(obj, "t", "d"), QStringLiteral("x"));
    EXPECT_EQ(jsonread::text(obj, "missing", "d"), QStringLiteral("d"));
    // A null member counts as missing, so the default comes back.
    EXPECT_EQ(jsonread::text(obj, "n", "d"), QStringLiteral("d"));
    EXPECT_EQ(jsonread::real(obj, "r", 0), 1.0);
    EXPECT_EQ(jsonread::integer(obj, "f", 0), 2);
    // Out-of-range values go to the nearer bound: 1e300 gives 63, and -5 gives 0 rather than the
    // default 7, which is kept for missing or null members.
    EXPECT_EQ(jsonread::integer(obj, "big", 0, 0, 63), 63);
    EXPECT_EQ(jsonread::integer(obj, "neg", 7, 0, 63), 0);
    EXPECT_TRUE(jsonread::flag(obj, "b", false));
    EXPECT_NE(jsonread::object(obj, "o"), nullptr);
    // A null pointer means missing or null; a member of another kind throws, as the checks below
    // show.
    EXPECT_EQ(jsonread::object(obj, "n"), nullptr);
    EXPECT_NE(jsonread::array(obj, "a"), nullptr);
    EXPECT_THROW(jsonread::text(obj, "r", ""), JsonError);
    EXPECT_THROW(jsonread::real(obj, "t", 0), JsonError);
    EXPECT_THROW(jsonread::flag(obj, "r", false), JsonError);
    EXPECT_THROW(jsonread::object(obj, "a"), JsonError);
    EXPECT_THROW(jsonread::array(obj, "o"), JsonError);
}

TEST(JsonParse, KeysKeepTheirFirstPlaceAndTakeTheLastValue)
{
    // A repeated key overwrites the value in the place where the key first stood: "b" becomes 2
    // but stays ahead of "a", and the inner "x" becomes 3 ahead of "y".
    const Json obj = parseJson(R"({"b": 1, "a": [{"x": 1, "y": 2, "x": 3}], "b": 2})");
    EXPECT_EQ(writeJson(obj, JsonStyle::Compact), QByteArray(R"({"b":2,"a":[{"x":3,"y":2}]})"));
    // The top level may be any kind of value with blanks around it, but nothing else may follow
    // it.
    EXPECT_EQ(parseJson("5"), Json(5));
    EXPECT_EQ(parseJson(" [] "), Json::array());
    EXPECT_THROW(parseJson("{} x"), JsonError);
}

TEST(JsonRead, IntegersBeyondTheirRangeSaturate)
{
    const Json obj = parseJson(R"({"u": 18446744073709551615, "i": -9223372036854775808, "s": 7})");
    // This is 2^64 - 1, which no signed 64-bit integer holds. Passed through one it would turn
    // into -1 and clamp to 0 instead of 63.
    EXPECT_EQ(jsonread::integer(obj, "u", 0, 0, 63), 63);
    EXPECT_EQ(jsonread::integer(obj, "u", 0), INT_MAX);
    EXPECT_EQ(jsonread::integer(obj, "i", 0, 0, 63), 0);
    // The bounds hold for ordinary values too: 7 lies above -10..-1 and gives -1, and lies below
    // 10..20 and gives 10.
    EXPECT_EQ(jsonread::integer(obj, "s", 0, -10, -1), -1);
    EXPECT_EQ(jsonread::integer(obj, "s", 0, 10, 20), 10);
}
