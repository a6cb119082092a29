/*
 * Runs one packing or unpacking operation: Run sets up the buffers, limits and counters, looks the
 * method up and hands the pump to its encoder or decoder. The codec pulls bytes through GetByte or
 * ReadBlock and pushes them through PutByte; when a buffer runs empty or full, Refill and MakeRoom
 * turn to the streams. The check is built along the way, over the input when compressing and over
 * the output when expanding. A cancel during the run, a stream failure or too much output leaves
 * the codec by an exception.
 */
#include "codec.h"

#include <algorithm>
#include <cstring>

#include "compression_methods.h"
#include "crc16.h"

struct TCompLHAThreadSafety::TBuffers {
    unsigned char In[kBufferSize];
    unsigned char Out[kBufferSize];
};

// Defined here because unique_ptr needs the full TBuffers to delete it, and the header only
// declares that type.
TCompLHAThreadSafety::TCompLHAThreadSafety() = default;
TCompLHAThreadSafety::~TCompLHAThreadSafety() = default;

// "-lh0-": the packed data are the content. Returns true when the input ended
// before expandedSize bytes were copied.
bool DecodeLh0(TCompLHAThreadSafety& pump, std::uint64_t expandedSize)
{
    for (std::uint64_t i = 0; i < expandedSize; ++i) {
        // GetByte returns 0 past the end too, so only AtEnd tells padding from a real zero byte;
        // it must be asked before the byte is put out.
        const int c = pump.GetByte();
        if (pump.AtEnd())
            return true;
        pump.PutByte(static_cast<std::uint8_t>(c));
    }
    return false;
}

void EncodeLh0(TCompLHAThreadSafety& pump) { DecodeLh0(pump, pump.InputTotal()); }

TCodecResult TCompLHAThreadSafety::Run(TCodecDirection direction, std::uint8_t method, TByteStream& input,
                                       std::uint64_t inputLimit, TByteStream& output,
                                       std::uint64_t expandedSize, TCheckKind check)
{
    TCodecResult result;
    if (Progress && *Progress) {
        int percent = 0;
        (*Progress)(percent);
        // Cancelled before any stream was touched: the caller gets an empty result here, not the
        // exception that a later cancel raises.
        if (percent == -1)
            return result;
    }

    m_buffers = std::make_unique<TBuffers>();
    struct TRelease {
        TCompLHAThreadSafety* Self;
        ~TRelease()
        {
            Self->m_buffers.reset();
            Self->m_inBuf = Self->m_outBuf = nullptr;
            Self->m_in = Self->m_out = nullptr;
        }
    } release{this};

    m_in = &input;
    m_out = &output;
    m_inBuf = m_buffers->In;
    m_outBuf = m_buffers->Out;
    m_inPos = m_inEnd = m_outPos = 0;
    m_inLimit = m_inTotal = inputLimit;
    m_inDone = 0;
    m_compressing = direction == TCodecDirection::Compress;
    // Expansion never hands the destination more than the expanded size.
    m_outLimit = m_compressing ? inputLimit : expandedSize;
    m_outRoom = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, m_outLimit));
    m_flushed = m_padBytes = 0;
    m_inCrc = m_outCrc = 0;
    m_sum = 0;
    m_atEnd = false;

    const TCompLHAMethod* codec = CompLHAMethodAt(method);
    if (m_compressing) {
        if (!codec || !codec->Encode)
            throw ECompLHAUnrecognizedCompressionMethod("No encoder for method index " + std::to_string(method));
        codec->Encode(*this);
    } else {
        if (!codec || !codec->Decode)
            throw ECompLHAUnrecognizedCompressionMethod("No decoder for method index " + std::to_string(method));
        result.Truncated = codec->Decode(*this, expandedSize);
    }
    // The last partial buffer must go out before m_flushed and the checks are read.
    Flush();

    result.Written = m_flushed;
    if (m_compressing)
        result.Check = m_inCrc;
    else
        result.Check = check == TCheckKind::ByteSum ? static_cast<std::uint16_t>(m_sum) : m_outCrc;

    if (Progress && *Progress) {
        int percent = 100;
        (*Progress)(percent);
    }
    return result;
}

int TCompLHAThreadSafety::Refill()
{
    // Set before reading and cleared only once bytes have come. Without data the buffer stays used
    // up, so each later GetByte lands here again and adds one pad byte, the count
    // TBitReader::Overrun relies on.
    m_atEnd = true;
    std::size_t n = 0;
    if (m_inLimit > 0) {
        n = m_in->Read(m_inBuf, static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, m_inLimit)));
        m_inLimit -= n;
    }
    if (n == 0) {
        m_inLimit = 0;
        ++m_padBytes;
        return 0;
    }
    if (m_compressing)
        m_inCrc = Crc16Update(m_inCrc, m_inBuf, n);
    m_inDone += n;
    m_inPos = 0;
    m_inEnd = n;
    ReportProgress();
    m_atEnd = false;
    return m_inBuf[m_inPos++];
}

std::size_t TCompLHAThreadSafety::ReadBlock(unsigned char* destination, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        if (m_inPos == m_inEnd) {
            const int c = Refill();
            if (m_atEnd) {
                --m_padBytes; // a block read asks, it does not consume padding
                break;
            }
            destination[done++] = static_cast<unsigned char>(c);
            continue;
        }
        const std::size_t n = std::min(count - done, m_inEnd - m_inPos);
        std::memcpy(destination + done, m_inBuf + m_inPos, n);
        m_inPos += n;
        done += n;
    }
    return done;
}

void TCompLHAThreadSafety::ReportProgress()
{
    bool cancel = CancelFlag && *CancelFlag;
    if (Progress && *Progress) {
        const std::uint64_t total = m_inTotal;
        int percent;
        // Small inputs multiply first: 8192 of 50000 gives 819200 / 50000 = 16. Larger ones divide
        // the total first, which avoids a product that could overflow: 8192 of 200000 gives 8192 /
        // 2000 = 4.
        if (total == 0)
            percent = 100;
        else if (total <= 100000)
            percent = static_cast<int>(m_inDone * 100 / total);
        else
            percent = static_cast<int>(m_inDone / (total / 100));
        (*Progress)(percent);
        cancel = cancel || percent == -1;
    }
    if (cancel)
        throw ECompLHAOperationAborted();
}

void TCompLHAThreadSafety::MakeRoom()
{
    // The room reaches 0 for two reasons, a full buffer or a spent limit. With a limit of 10000
    // the first room is 8192, the next 10000 - 8192 = 1808, and byte 10001 raises the exception.
    if (Written() >= m_outLimit)
        throw EUnableToCompress();
    Flush();
    m_outRoom = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, m_outLimit - m_flushed));
}

void TCompLHAThreadSafety::Flush()
{
    if (m_outPos == 0)
        return;
    if (!m_compressing) {
        m_outCrc = Crc16Update(m_outCrc, m_outBuf, m_outPos);
        // Run reports only the low 16 bits of the sum, so wrapping at 32 bits does not change the
        // result.
        for (std::size_t i = 0; i < m_outPos; ++i)
            m_sum += m_outBuf[i];
    }
    m_out->Write(m_outBuf, m_outPos);
    m_flushed += m_outPos;
    m_outPos = 0;
}
