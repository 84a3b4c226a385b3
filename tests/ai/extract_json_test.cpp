/*
 * Checks that a JSON object is cut out of a chat answer with its code fence and surrounding prose
 * removed, and that text without one comes back merely trimmed or unfenced.
 */
#include "ai/extract_json.h"

#include <gtest/gtest.h>

using namespace kvq;

TEST(ExtractJson, CutsTheObjectOutOfAnAnswer)
{
    // "} {" has both braces but in the wrong order, so nothing is cut.
    const std::pair<const char*, const char*> rows[] = {
        { "```json\n{\"a\": {\"b\": 1}}\n```", "{\"a\": {\"b\": 1}}" },
        { "  ```\n{}\n```  ", "{}" },
        { "好的，结果如下：{\"x\": 1} 以上。", "{\"x\": 1}" },
        { "  no braces here \n", "no braces here" },
        { "} {", "} {" },
        { "```json\nnothing```", "nothing" },
        { "```{\"a\":1}```", "{\"a\":1}" }, // one line: the fence stays, the braces still cut
        { "{ unclosed", "{ unclosed" },
        { "", "" },
    };
    for (const auto& [answer, expected] : rows)
        EXPECT_EQ(extractJsonObject(QString::fromUtf8(answer)), QString::fromUtf8(expected)) << answer;
}
