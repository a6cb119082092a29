#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <string>
#include <string_view>

// Texts the rules need from the localization layer, which labfile may not
// reach: the registered caption strings by key ("PName", "GH", ...) and the
// free-text translation of messages.
using TCaptionText = std::function<QString(std::string_view key)>;
using TTranslateText = std::function<QString(const QString& text)>;

// Lab-file bytes (Windows-1252) as Qt text and back. LabTextToBytes fails on
// a character the code page cannot hold, so a lookup by such a text finds
// nothing instead of a look-alike.
QString LabText(std::string_view bytes);
bool LabTextToBytes(QStringView text, std::string& bytes);
