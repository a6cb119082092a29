#pragma once

#include "pdf_test_support.h"
#include "protocol.h"

#include <QDir>
#include <QString>
#include <QStringList>

#include <ostream>
#include <vector>

// Lets gtest messages name Qt texts.
inline std::ostream& operator<<(std::ostream& os, const QString& s)
{
    return os << s.toStdString();
}

// A table as shown, from captions, widths and rows of display text.
struct TTableFixture {
    std::vector<TReportColumnInput> Columns;
    std::vector<QStringList> Rows;

    TGridReportInput Input() const
    {
        TGridReportInput in;
        in.Columns = Columns;
        in.RecordCount = static_cast<int>(Rows.size());
        in.Cell = [this](int c, int r) { return Rows.at(static_cast<size_t>(r)).value(c); };
        return in;
    }
};

inline TTableFixture UniformTable(int columns, int width, int rows)
{
    TTableFixture t;
    for (int c = 0; c < columns; ++c)
        t.Columns.push_back({QStringLiteral("Spalte %1").arg(c + 1), width, true, c % 2 == 1});
    for (int r = 0; r < rows; ++r) {
        QStringList row;
        for (int c = 0; c < columns; ++c)
            row << QStringLiteral("W%1.%2").arg(r + 1).arg(c + 1);
        t.Rows.push_back(row);
    }
    return t;
}

// Folder for the rendered files, kept after the run so they can be opened.
inline QString OutputFolder()
{
    QDir().mkpath(QStringLiteral("protocol_output"));
    return QDir(QStringLiteral("protocol_output")).absolutePath();
}
