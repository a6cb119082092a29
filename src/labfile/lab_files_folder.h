#pragma once

#include <QString>

// `path` with a trailing folder separator ("/" or "\\"), unless it is empty.
QString WithTrailingSeparator(QString path);

// Expands a lab-files folder value: a leading %VAR% component becomes the
// variable's value; the result ends with a separator.
QString ExpandLabFilesFolder(const QString& value);

// The single lab file in `folder` that a start may open (exactly one
// container, or else exactly one table file), or empty.
QString FindSingleLabFile(const QString& folder);

// Whether the name ends in one of the lab-file extensions (container, table
// or settings), case ignored: what a drop or a start argument may open.
bool HasLabFileExtension(const QString& path);
