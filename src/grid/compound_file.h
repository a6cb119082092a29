#pragma once

// The compound file ("OLE2", version 3 with 512-byte sectors) that an Excel
// 97-2003 workbook lives in, written for the one case the .xls export has: a
// root storage holding a single stream. Plain C++, no library.

#include <cstdint>
#include <string>
#include <string_view>

namespace xls {

// Streams shorter than this would belong in the compound file's mini stream,
// which this writer does not make.
inline constexpr std::uint64_t kCompoundMinStreamSize = 4096;
// A version 3 directory entry holds the stream's size in 32 bits.
inline constexpr std::uint64_t kCompoundMaxStreamSize = 0xFFFFFFFFu;

// The complete file: header, the stream's sectors, the directory (root entry
// and the stream), the allocation table and, for streams of more than about
// 6.8 MB, the sectors that list the allocation table beyond the header's 109
// entries. `name` is at most 31 UTF-16 characters, not empty; the stream is
// between kCompoundMinStreamSize and kCompoundMaxStreamSize bytes. Throws
// std::runtime_error (UTF-8 message) otherwise.
std::string BuildCompoundFile(const std::u16string& name, std::string_view stream);

} // namespace xls
