#pragma once

#include <QString>

#include <string>
#include <vector>

// The participants' list of `make`: a header row and one row per laboratory,
// fields separated by ";" or "," (whichever the header row holds first),
// quoted fields as in RFC 4180; UTF-8 (with or without byte order mark) or,
// when the bytes are no valid UTF-8, Windows-1252.
struct TParticipantsCsv {
    std::vector<QString> Header;
    struct TRow {
        int Line = 0; // 1-based line of the row's start in the file
        std::vector<QString> Fields;
    };
    std::vector<TRow> Rows;
};

TParticipantsCsv ParseParticipantsCsv(const std::string& bytes);
