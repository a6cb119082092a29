#pragma once

#include <QString>
#include <QStringView>

#include <string>
#include <string_view>

// The one crossing between Windows-1252 bytes (lab files, the program's
// settings file) and Qt text, over the code page table of win1252.h: every
// one of the 256 byte values becomes text and back unchanged.
QString LabText(std::string_view bytes);

// Text as Windows-1252 bytes. This form fails on a character the code page
// cannot hold (`bytes` then holds the part before it), so that a lookup by
// such a text finds nothing instead of a look-alike and an edit can be refused.
bool LabTextToBytes(QStringView text, std::string& bytes);

// This form never fails: a character the code page cannot hold becomes
// `replacement`, one byte per character (a surrogate pair is one character).
std::string LabTextToBytes(QStringView text, char replacement);
