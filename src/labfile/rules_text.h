#pragma once

#include <QString>

#include <functional>
#include <string_view>

// Texts the rules need from the localization layer, which labfile may not
// reach: the registered caption strings by key ("PName", "GH", ...) and the
// free-text translation of messages.
using TCaptionText = std::function<QString(std::string_view key)>;
using TTranslateText = std::function<QString(const QString& text)>;
