#pragma once

#include <QString>
#include <QStringView>

#include <functional>
#include <string>
#include <string_view>

// The free-text translation of messages, which the rules need from the
// localization layer that labfile may not reach.
using TTranslateText = std::function<QString(const QString& text)>;

// Lab-file bytes (Windows-1252) as Qt text and back. LabTextToBytes fails on
// a character the code page cannot hold, so a lookup by such a text finds
// nothing instead of a look-alike.
QString LabText(std::string_view bytes);
bool LabTextToBytes(QStringView text, std::string& bytes);
