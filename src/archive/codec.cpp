#include "codec.h"

#include <algorithm>
#include <cstring>

#include "compression_methods.h"
#include "crc16.h"

struct TCompLHAThreadSafety::TBuffers {
    unsigned char In[kBufferSize];
    unsigned char Out[kBufferSize];
};

TCompLHAThreadSafety::TCompLHAThreadSafety() = default;
TCompLHAThreadSafety::~TCompLHAThreadSafety() = default;

// "-lh0-": the packed data are the content. Returns true when the input ended
// before expandedSize bytes were copied.
bool DecodeLh0(TCompLHAThreadSafety& pump, std::uint64_t expandedSize)
{
    for (std::uint64_t i = 0; i < expandedSize; ++i) {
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
        if (percent == -1)
            return result;
    }

    Buffers_ = std::make_unique<TBuffers>();
    struct TRelease {
        TCompLHAThreadSafety* Self;
        ~TRelease()
        {
            Self->Buffers_.reset();
            Self->InBuf_ = Self->OutBuf_ = nullptr;
            Self->In_ = Self->Out_ = nullptr;
        }
    } release{this};

    In_ = &input;
    Out_ = &output;
    InBuf_ = Buffers_->In;
    OutBuf_ = Buffers_->Out;
    InPos_ = InEnd_ = OutPos_ = 0;
    InLimit_ = InTotal_ = inputLimit;
    InDone_ = 0;
    Compressing_ = direction == TCodecDirection::Compress;
    // Expansion never hands the destination more than the expanded size.
    OutLimit_ = Compressing_ ? inputLimit : expandedSize;
    OutRoom_ = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, OutLimit_));
    Flushed_ = PadBytes_ = 0;
    InCrc_ = OutCrc_ = 0;
    Sum_ = 0;
    AtEnd_ = false;

    const TCompLHAMethod* codec = CompLHAMethodAt(method);
    if (Compressing_) {
        if (!codec || !codec->Encode)
            throw ECompLHAUnrecognizedCompressionMethod("No encoder for method index " + std::to_string(method));
        codec->Encode(*this);
    } else {
        if (!codec || !codec->Decode)
            throw ECompLHAUnrecognizedCompressionMethod("No decoder for method index " + std::to_string(method));
        result.Truncated = codec->Decode(*this, expandedSize);
    }
    Flush();

    result.Written = Flushed_;
    if (Compressing_)
        result.Check = InCrc_;
    else
        result.Check = check == TCheckKind::ByteSum ? static_cast<std::uint16_t>(Sum_) : OutCrc_;

    if (Progress && *Progress) {
        int percent = 100;
        (*Progress)(percent);
    }
    return result;
}

int TCompLHAThreadSafety::Refill()
{
    AtEnd_ = true;
    std::size_t n = 0;
    if (InLimit_ > 0) {
        n = In_->Read(InBuf_, static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, InLimit_)));
        InLimit_ -= n;
    }
    if (n == 0) {
        InLimit_ = 0;
        ++PadBytes_;
        return 0;
    }
    if (Compressing_)
        InCrc_ = Crc16Update(InCrc_, InBuf_, n);
    InDone_ += n;
    InPos_ = 0;
    InEnd_ = n;
    ReportProgress();
    AtEnd_ = false;
    return InBuf_[InPos_++];
}

std::size_t TCompLHAThreadSafety::ReadBlock(unsigned char* destination, std::size_t count)
{
    std::size_t done = 0;
    while (done < count) {
        if (InPos_ == InEnd_) {
            const int c = Refill();
            if (AtEnd_) {
                --PadBytes_; // a block read asks, it does not consume padding
                break;
            }
            destination[done++] = static_cast<unsigned char>(c);
            continue;
        }
        const std::size_t n = std::min(count - done, InEnd_ - InPos_);
        std::memcpy(destination + done, InBuf_ + InPos_, n);
        InPos_ += n;
        done += n;
    }
    return done;
}

void TCompLHAThreadSafety::ReportProgress()
{
    bool cancel = CancelFlag && *CancelFlag;
    if (Progress && *Progress) {
        const std::uint64_t total = InTotal_;
        int percent;
        if (total == 0)
            percent = 100;
        else if (total <= 100000)
            percent = static_cast<int>(InDone_ * 100 / total);
        else
            percent = static_cast<int>(InDone_ / (total / 100));
        (*Progress)(percent);
        cancel = cancel || percent == -1;
    }
    if (cancel)
        throw ECompLHAOperationAborted();
}

void TCompLHAThreadSafety::MakeRoom()
{
    if (Written() >= OutLimit_)
        throw EUnableToCompress();
    Flush();
    OutRoom_ = static_cast<std::size_t>(std::min<std::uint64_t>(kBufferSize, OutLimit_ - Flushed_));
}

void TCompLHAThreadSafety::Flush()
{
    if (OutPos_ == 0)
        return;
    if (!Compressing_) {
        OutCrc_ = Crc16Update(OutCrc_, OutBuf_, OutPos_);
        for (std::size_t i = 0; i < OutPos_; ++i)
            Sum_ += OutBuf_[i];
    }
    Out_->Write(OutBuf_, OutPos_);
    Flushed_ += OutPos_;
    OutPos_ = 0;
}
