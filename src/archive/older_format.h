#pragma once

#include <string>
#include <vector>

#include "byte_stream.h"
#include "member_header.h"

// The older "QZRA" multi-file format: read only.

// Whether the stream holds an archive of the older format; leaves the position at 0.
bool IsQzra(TByteStream& s);

// Members of the older format, with the method code already mapped to an index.
void ReadQzraMembers(TByteStream& s, std::vector<std::string>& names, std::vector<TCompLHAFileInfo>& infos);
