#pragma once

// What the tests of a round of lab files share: the bundled template,
// laboratory codes and the crossing of texts into lab-file bytes.

#include "win1252_text.h"

#include <QString>

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace round_test {

inline const std::filesystem::path kTemplate =
    std::filesystem::path(KALVUNA_SOURCE_DIR) / "samples" / "Ringversuch_Trinkwasser_2026.Kalvuna";

// "TW-001", "TW-002", ...
inline std::string Code(int i)
{
    char text[16];
    std::snprintf(text, sizeof text, "TW-%03d", i);
    return text;
}

inline QString Q(const std::string& utf8)
{
    return QString::fromStdString(utf8);
}

// A text as the lab file stores it (Windows-1252).
inline std::string Bytes(const QString& text)
{
    std::string bytes;
    EXPECT_TRUE(LabTextToBytes(text, bytes)) << text.toStdString();
    return bytes;
}

} // namespace round_test
