#pragma once

#include <QIcon>
#include <QString>

// The program's own pictures, bundled as resources so that every desktop
// shows the same icons whatever theme it has (breeze, LGPL-3, see
// resources/icons/README).
enum class TKalvunaIcon {
    Open,
    Save,
    Finalize,
    Protocol,
    Help,
    Update,
    Language,
    Close,
    Copy,
    Paste,
    DeleteRow,
    Find,
    Columns,
    Spreadsheet,
    FillDown,
    Clear,
    ResetLayout,
    Program,
};

struct TKalvunaIconFile {
    TKalvunaIcon id;
    const char* file;
};

inline constexpr TKalvunaIconFile kKalvunaIconFiles[] = {
    {TKalvunaIcon::Open, "document-open.svg"},
    {TKalvunaIcon::Save, "document-save.svg"},
    {TKalvunaIcon::Finalize, "object-locked.svg"},
    {TKalvunaIcon::Protocol, "document-print.svg"},
    {TKalvunaIcon::Help, "help-contents.svg"},
    {TKalvunaIcon::Update, "download.svg"},
    {TKalvunaIcon::Language, "languages.svg"},
    {TKalvunaIcon::Close, "application-exit.svg"},
    {TKalvunaIcon::Copy, "edit-copy.svg"},
    {TKalvunaIcon::Paste, "edit-paste.svg"},
    {TKalvunaIcon::DeleteRow, "edit-table-delete-row.svg"},
    {TKalvunaIcon::Find, "edit-find.svg"},
    {TKalvunaIcon::Columns, "object-columns.svg"},
    {TKalvunaIcon::Spreadsheet, "x-office-spreadsheet.svg"},
    {TKalvunaIcon::FillDown, "arrow-down-double.svg"},
    {TKalvunaIcon::Clear, "edit-clear.svg"},
    {TKalvunaIcon::ResetLayout, "document-revert.svg"},
    {TKalvunaIcon::Program, "kalvuna.svg"},
};

// Resource folder of the pictures (":/kalvuna/icons").
QString KalvunaIconFolder();
// Resource path of one picture.
QString KalvunaIconPath(TKalvunaIcon icon);
// The icon, drawn by Qt's SVG icon engine at every size asked for (on
// Windows, from PNGs of the usual sizes drawn at build time).
QIcon KalvunaIcon(TKalvunaIcon icon);
