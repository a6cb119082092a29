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
    // The line where a quoted field starts that the file never closes (the
    // rest of the file is then that field); 0 when every quote is closed.
    int UnclosedQuoteLine = 0;
};

TParticipantsCsv ParseParticipantsCsv(const std::string& bytes);
