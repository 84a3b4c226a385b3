#pragma once

#include <QString>
#include <optional>

namespace kvq {

// The drive law a user writes for a motor, in t seconds: + - * / ^, parentheses, the names t, pi, e,
// true and false, and the functions sin cos tan asin acos atan sqrt abs exp ln log floor ceil round
// min max pow. Names are compared in lower case.

// The value at t; 0 for a blank text or one that does not read. Values that are not finite (1/0,
// sqrt(-1)) are returned as they are: callers that need a finite value judge it themselves.
double linkageExprValue(const QString& text, double t);

// The display text of the failure, or none when the text is blank or reads. Every failure is one of
// form, so the answer holds for every t.
std::optional<QString> linkageExprError(const QString& text);

} // namespace kvq
