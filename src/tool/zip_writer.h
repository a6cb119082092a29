#pragma once

#include <string_view>

class TFileReplacement;
struct _GsfOutput;
struct _GsfOutfile;

// A zip archive of deflated members, made by libgsf. A member's bytes are
// streamed: Begin, any number of Write, End. The archive is put together in
// memory (it is the compressed size) and written into the replacement by
// Finish; the caller then commits the replacement.
class TZipWriter {
public:
    // `level` is zlib's: 1 is fastest, 9 smallest.
    explicit TZipWriter(TFileReplacement& out, int level = 1);
    ~TZipWriter();
    TZipWriter(const TZipWriter&) = delete;
    TZipWriter& operator=(const TZipWriter&) = delete;

    void Begin(std::string_view name);
    void Write(std::string_view bytes);
    void End();
    // A whole member at once.
    void Add(std::string_view name, std::string_view bytes);
    void Finish();

private:
    TFileReplacement& m_out;
    int m_level;
    _GsfOutput* m_memory = nullptr;
    _GsfOutfile* m_zip = nullptr;
    _GsfOutput* m_member = nullptr; // the member being written
};
