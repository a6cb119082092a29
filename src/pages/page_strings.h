#pragma once

#include <QString>

#include <functional>

// How a page gets the text of a string constant: by item name, with the German
// default for when nothing is registered (the main window passes its
// registered strings, tests the defaults).
using TPageText = std::function<QString(const QString& item, const QString& germanDefault)>;

inline QString GermanDefault(const QString&, const QString& germanDefault)
{
    return germanDefault;
}
