#pragma once

#include "text/json_io.h"

#include <QByteArray>
#include <QString>
#include <exception>
#include <optional>

namespace kvq::test {

// A whole non-streamed chat-completions answer whose first choice says `content`.
inline QByteArray chatAnswer(const QString& content)
{
    Json message { { "role", "assistant" }, { "content", qstringToJson(content) } };
    Json root { { "choices", Json::array({ Json { { "message", message } } }) } };
    return writeJson(root, JsonStyle::Compact);
}

// What an assistant call reported: a result, or a failure told by the message of the client's own
// failure type (other failures by a tag).
template <class Result, class Failure> struct ChatOutcome {
    bool done = false;
    std::optional<Result> result;
    std::exception_ptr failure;

    QString aiMessage() const
    {
        try {
            if (failure)
                std::rethrow_exception(failure);
        } catch (const Failure& e) {
            return e.message();
        } catch (const JsonError&) {
            return QStringLiteral("<JsonError>");
        } catch (...) {
            return QStringLiteral("<other failure>");
        }
        return QStringLiteral("<no failure>");
    }
};

} // namespace kvq::test
