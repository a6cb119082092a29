#include "compression_methods.h"

#include <cstring>

const TCompLHAMethod* CompLHAMethodById(const char* id)
{
    for (const TCompLHAMethod& m : kCompLHAMethods)
        if (std::memcmp(id, m.Id.data(), m.Id.size()) == 0)
            return &m;
    return nullptr;
}

const TCompLHAMethod* CompLHAMethodByOlderFormatCode(unsigned code)
{
    for (const TCompLHAMethod& m : kCompLHAMethods)
        if (m.OlderFormatCode >= 0 && static_cast<unsigned>(m.OlderFormatCode) == code)
            return &m;
    return nullptr;
}

const TCompLHAMethod* CompLHAMethodByName(std::string_view name)
{
    for (const TCompLHAMethod& m : kCompLHAMethods)
        if (m.Id.substr(1, m.Id.size() - 2) == name)
            return &m;
    return nullptr;
}

const char* CompLHAMethodId(std::uint8_t methodIndex)
{
    const TCompLHAMethod* m = CompLHAMethodAt(methodIndex);
    // The ids are literals, so their bytes are followed by a terminating zero.
    return m ? m->Id.data() : "?????";
}
