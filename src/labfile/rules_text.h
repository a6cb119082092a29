#pragma once

#include <QString>

#include <functional>
#include <string_view>

// The free-text translation of messages, which the rules need from the
// localization layer that labfile may not reach.
using TTranslateText = std::function<QString(const QString& text)>;
