// Feeds any bytes to the settings reader and checks that what it renders reads
// back unchanged, that written keys read back, and that a single-key edit of
// the raw bytes is found again by the reader.
#include "errors.h"
#include "ini_file_on_disk.h"
#include "ini_syntax.h"
#include "organizer_settings.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string bytes(reinterpret_cast<const char*>(data), size);
    OrganizerSettings settings;
    settings.LoadFromBytes(bytes);
    const std::string rendered = settings.Render();
    OrganizerSettings again;
    again.LoadFromBytes(rendered);
    Require(again.Render() == rendered);

    for (const std::string& name : settings.SectionNames()) {
        Require(settings.SectionExists(name));
        for (const std::string& line : settings.ReadSectionLines(name)) {
            const std::size_t equals = line.find('=');
            if (equals == std::string::npos)
                continue;
            const std::string key = line.substr(0, equals);
            (void)settings.ReadInteger(name, key, 0);
            (void)settings.ReadBool(name, key, true);
        }
    }

    // Section, key and value taken from the input itself.
    const std::string_view all(bytes);
    const std::size_t third = size / 3;
    const std::string section(all.substr(0, third % 17));
    const std::string key(all.substr(third, third % 13));
    const std::string value(all.substr(2 * third));
    try {
        settings.WriteString(section, key, value);
        Require(settings.ReadString(section, key, "\x01missing") == IniOneLineValue(value));
        OrganizerSettings reread;
        reread.LoadFromBytes(settings.Render());
        Require(reread.ReadString(section, key, "\x01missing") == IniOneLineValue(value));

        OrganizerSettings edited;
        edited.LoadFromBytes(SetIniValueInBytes(bytes, section, key, value));
        Require(edited.ReadString(section, key, "\x01missing") == IniOneLineValue(value));
    } catch (const EKalvunaError&) {
        // A key or section name that no file can hold; refused on purpose.
    }
    return 0;
}
