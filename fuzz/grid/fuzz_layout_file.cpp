// A grid layout file of any content is either read as a sane layout or
// refused with an error; nothing else may happen.
#include "layout_file.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    try {
        const std::vector<TStoredView> views = ParseLayout(bytes);
        for (const TStoredView& view : views) {
            for (const TStoredColumn& column : view.Columns) {
                if (column.Position < 0 || column.Position >= static_cast<qint32>(view.Columns.size()) ||
                    column.Width < 0)
                    std::abort();
            }
            if (view.SortOrder != 0 && view.SortOrder != 1)
                std::abort();
        }
    } catch (const std::runtime_error&) {
    }
    return 0;
}
