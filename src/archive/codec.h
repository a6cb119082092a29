#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "archive_errors.h"
#include "byte_stream.h"

enum class TCodecDirection { Expand, Compress };

// What the older multi-file format checks instead of a CRC.
enum class TCheckKind { Crc16, ByteSum };

struct TCodecResult {
    std::uint64_t Written = 0; // bytes put to the output (the packed size when compressing)
    std::uint16_t Check = 0;   // CRC-16 of the output (expand) or of the input (compress)
    bool Truncated = false;    // expansion ran out of packed data before the expanded size
};

// Receives a percentage; setting it to -1 cancels the operation.
using TProgressCallback = std::function<void(int& percent)>;

// The codec engine: a byte pump between an input and an output stream with
// 8 KiB buffers, an input limit (bytes still to be read) and an output limit
// (bytes that may still be written), plus the decoders and encoders that run
// on it. One object serves one operation at a time; every Run allocates its
// buffers and tables and frees them on return, also on failure.
//
// The pump does not yield the processor per buffer: the program is single-
// threaded, so a yield serves no event loop and only costs time when other
// processes compete for the cores. A caller that wants to keep a window alive
// does so from the progress callback, which is called once per input buffer.
class TCompLHAThreadSafety {
public:
    static constexpr std::size_t kBufferSize = 8192;

    TCompLHAThreadSafety();
    ~TCompLHAThreadSafety();
    TCompLHAThreadSafety(const TCompLHAThreadSafety&) = delete;
    TCompLHAThreadSafety& operator=(const TCompLHAThreadSafety&) = delete;

    // Optional hooks; the flag is read at every input refill.
    const TProgressCallback* Progress = nullptr;
    const bool* CancelFlag = nullptr;

    // Expand: input = packed data (inputLimit = packed size), output receives at
    // most expandedSize bytes. Compress: input = source (inputLimit = its size),
    // output = archive; writing more than inputLimit bytes raises EUnableToCompress.
    // method is an index into kCompLHAMethods (compression_methods.h).
    TCodecResult Run(TCodecDirection direction, std::uint8_t method, TByteStream& input,
                     std::uint64_t inputLimit, TByteStream& output, std::uint64_t expandedSize,
                     TCheckKind check = TCheckKind::Crc16);

    // --- the pump, used by the codecs ---

    // Next input byte; past the end of the input 0, with AtEnd() set.
    int GetByte()
    {
        if (m_inPos == m_inEnd)
            return Refill();
        return m_inBuf[m_inPos++];
    }
    bool AtEnd() const { return m_atEnd; }
    // Copies up to count input bytes (fewer only at the end of the input).
    std::size_t ReadBlock(unsigned char* destination, std::size_t count);
    // The input limit Run was given.
    std::uint64_t InputTotal() const { return m_inTotal; }
    // Zero bytes handed out after the input was used up.
    std::uint64_t PadBytes() const { return m_padBytes; }

    void PutByte(std::uint8_t byte)
    {
        if (m_outRoom == 0)
            MakeRoom();
        m_outBuf[m_outPos++] = byte;
        --m_outRoom;
    }
    // Bytes written so far, including those still in the buffer.
    std::uint64_t Written() const { return m_flushed + m_outPos; }

private:
    int Refill();
    void MakeRoom();
    void Flush();
    void ReportProgress();

    struct TBuffers;
    std::unique_ptr<TBuffers> m_buffers;

    TByteStream* m_in = nullptr;
    TByteStream* m_out = nullptr;
    unsigned char* m_inBuf = nullptr;
    unsigned char* m_outBuf = nullptr;
    std::size_t m_inPos = 0;
    std::size_t m_inEnd = 0;
    std::size_t m_outPos = 0;
    std::size_t m_outRoom = 0; // min(free buffer space, output limit left)
    std::uint64_t m_inLimit = 0;
    std::uint64_t m_inTotal = 0;
    std::uint64_t m_inDone = 0;
    std::uint64_t m_outLimit = 0; // bytes that may still be written, buffer included
    std::uint64_t m_flushed = 0;
    std::uint64_t m_padBytes = 0;
    std::uint16_t m_inCrc = 0;
    std::uint16_t m_outCrc = 0;
    std::uint32_t m_sum = 0;
    bool m_atEnd = false;
    bool m_compressing = false;
};

// The codecs, one file each; kCompLHAMethods names them. Decoders stop at
// expandedSize and return true when they had to read past the end of the
// packed data.
bool DecodeLh0(TCompLHAThreadSafety& pump, std::uint64_t expandedSize);
void EncodeLh0(TCompLHAThreadSafety& pump);
bool DecodeLh5(TCompLHAThreadSafety& pump, std::uint64_t expandedSize);
bool DecodeLh1(TCompLHAThreadSafety& pump, std::uint64_t expandedSize);
bool DecodeRle(TCompLHAThreadSafety& pump, std::uint64_t expandedSize);
void EncodeLh5(TCompLHAThreadSafety& pump);
void EncodeLh1(TCompLHAThreadSafety& pump);
