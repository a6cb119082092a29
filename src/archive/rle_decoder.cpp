// "-rle-": 0x94 introduces a count byte; 0 stands for 0x94 itself, any other
// count n repeats the previous byte n - 1 more times.
#include "codec.h"

bool DecodeRle(TCompLHAThreadSafety& pump, std::uint64_t expandedSize)
{
    constexpr int kEscape = 0x94;
    std::uint64_t remaining = expandedSize;
    int last = 0;
    while (remaining > 0) {
        const int c = pump.GetByte();
        if (pump.AtEnd())
            break;
        if (c != kEscape) {
            pump.PutByte(static_cast<std::uint8_t>(c));
            --remaining;
        } else {
            const int n = pump.GetByte();
            if (pump.AtEnd())
                break;
            if (n == 0) {
                pump.PutByte(kEscape);
                --remaining;
            } else {
                for (int k = 1; k < n && remaining > 0; ++k, --remaining)
                    pump.PutByte(static_cast<std::uint8_t>(last));
            }
        }
        last = c;
    }
    return remaining > 0;
}
