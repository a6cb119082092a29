/*
 * Supplies the archive tests with temporary folders, seeded test contents, hand-assembled LHA
 * headers and a way to run outside programs. Member ties the archive helpers together: it fills a
 * THeaderSpec with sizes and a CRC and appends the packed data to the header bytes. RunProgram has
 * a Windows and a POSIX body, and both send the child's output to files in a TTempDir and read
 * them with ReadFile once the child has ended. Since no pipe is involved, a child with much output
 * can't block on a reader. File helpers throw std::runtime_error, while a program that can't be
 * started shows up as exit code 127.
 */
#include "test_support.h"

#ifdef _WIN32
#include "windows_api.h"
#else
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdio>
#include <cwchar>
#include <map>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>

namespace archive_test {

TTempDir::TTempDir()
{
#ifdef _WIN32
    // No mkdtemp: a random name, which create_directory makes only when it is free.
    std::random_device device;
    // create_directory returns false when the folder already exists, so a name collision just
    // draws another number; other errors leave as an exception.
    for (int attempt = 0; attempt < 100; ++attempt) {
        char name[32];
        std::snprintf(name, sizeof name, "kalvuna-archive-%08x", static_cast<unsigned>(device()));
        const std::filesystem::path candidate = std::filesystem::temp_directory_path() / name;
        if (std::filesystem::create_directory(candidate)) {
            m_path = candidate;
            return;
        }
    }
    throw std::runtime_error("cannot create a temporary folder");
#else
    // mkdtemp writes the chosen name over the six X in place, so it needs a writable string, and
    // pattern holds the real path afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "kalvuna-archive-XXXXXX").string();
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_path = pattern;
#endif
}

TTempDir::~TTempDir()
{
    // The error_code overload keeps a failed removal from throwing out of the destructor, which
    // would end the whole test program.
    std::error_code ec;
    std::filesystem::remove_all(m_path, ec);
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        throw std::runtime_error("cannot read " + path);
    // An empty file sets the fail state on s because nothing is inserted, but str() still returns
    // the right empty string, so that state isn't checked.
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes)
{
    // Binary mode keeps line ends as given on Windows too; without it, sizes and CRCs would no
    // longer match the content.
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::string RandomBytes(std::size_t n, std::uint32_t seed)
{
    // The standard fixes the number sequence of mt19937, so a seed gives the same bytes
    // everywhere, one draw per byte.
    std::mt19937 rng(seed);
    std::string s(n, '\0');
    for (auto& c : s)
        c = static_cast<char>(rng() & 0xFF);
    return s;
}

// Appends whole lines until there are at least n bytes, then cuts to exactly n, so the last line
// may end in the middle. An n shorter than the heading yields only a part of the heading.
std::string CsvText(std::size_t n, std::uint32_t seed)
{
    static const char* const kMeasurands[] = {"Nitrat", "Nitrit", "Ammonium", "Chlorid", "Sulfat",
                                              "Calcium", "Blei", "Cadmium", "pH-Wert", "Leitfähigkeit"};
    static const char* const kMethods[] = {"DIN EN ISO 10304-1", "DIN 38405-D9", "DIN EN ISO 11885", "DIN EN ISO 17294-2"};
    std::mt19937 rng(seed);
    std::string s = "Labor;Probe;Messgröße;Wert;Einheit;Methode;Datum;Bemerkung\r\n";
    // The longest possible line stays under 100 bytes, so snprintf never cuts one here. Longer
    // table entries must still fit.
    char line[256];
    while (s.size() < n) {
        std::snprintf(line, sizeof line, "L%04u;P%03u;%s;%u,%03u;mg/l;%s;%02u.%02u.2026;%s\r\n",
                      static_cast<unsigned>(rng() % 300), static_cast<unsigned>(rng() % 40), kMeasurands[rng() % 10],
                      static_cast<unsigned>(rng() % 200), static_cast<unsigned>(rng() % 1000), kMethods[rng() % 4],
                      static_cast<unsigned>(1 + rng() % 28), static_cast<unsigned>(1 + rng() % 12),
                      (rng() % 4 == 0) ? "nachgemessen" : "");
        s += line;
    }
    s.resize(n);
    return s;
}

// Strings together blocks of noise, zero runs, copies of earlier bytes and small integers, chosen
// at random, so that a packer meets both poor and very good matches. The result is cut to exactly
// n bytes.
std::string BinaryWithRepeats(std::size_t n, std::uint32_t seed)
{
    std::mt19937 rng(seed);
    std::string s;
    // One round adds at most 3099 bytes, the longest zero run, so this reserve covers the
    // overshoot past n.
    s.reserve(n + 70000);
    while (s.size() < n) {
        const unsigned kind = rng() % 4;
        if (kind == 0) {
            for (int i = 0; i < 512; ++i)
                s += static_cast<char>(rng() & 0xFF);
        } else if (kind == 1) {
            s.append(100 + rng() % 3000, '\0');
        } else if (kind == 2 && s.size() > 300) {
            // A long repeat from up to 7 KiB back, often longer than a match.
            const std::size_t back = 1 + rng() % std::min<std::size_t>(s.size(), 7000);
            const std::size_t length = 50 + rng() % 2000;
            // The start is fixed before the loop while s grows, so a length greater than back
            // reads bytes that this loop has just appended. With back 3 after "abc", the copy goes
            // on as "abcabc...", an overlapping match.
            const std::size_t from = s.size() - back;
            for (std::size_t i = 0; i < length; ++i)
                s += s[from + i];
        } else {
            // Also reached by kind 2 while s has 300 bytes or fewer. The values stay below 1000,
            // so two of the four bytes of each are zero, in the byte order of the machine.
            for (int i = 0; i < 256; ++i) {
                const std::uint32_t v = rng() % 1000;
                s.append(reinterpret_cast<const char*>(&v), 4);
            }
        }
    }
    s.resize(n);
    return s;
}

// Works from the lowest bit up with the reflected polynomial 0xA001 and starts at 0, so empty
// input gives 0. The single byte 0x01 gives 0xC0C1.
std::uint16_t ReferenceCrc16(const std::string& bytes)
{
    std::uint16_t crc = 0;
    for (const char ch : bytes) {
        crc ^= static_cast<unsigned char>(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc & 1) ? static_cast<std::uint16_t>((crc >> 1) ^ 0xA001) : static_cast<std::uint16_t>(crc >> 1);
    }
    return crc;
}

// Appends the lowest `bits` bits of value and ignores higher ones: Put(3, 5) adds 1, 0, 1. `bits`
// must not exceed 32, the width of value. Calls can be chained.
TBitBuilder& TBitBuilder::Put(int bits, std::uint32_t value)
{
    for (int i = bits - 1; i >= 0; --i)
        m_bits.push_back(((value >> i) & 1) != 0);
    return *this;
}

// Bit i goes to byte i / 8, counted from the top bit. Put(3, 5) followed by Put(7, 1) makes ten
// bits and thus two bytes, 0xA0 0x40.
std::string TBitBuilder::Bytes() const
{
    std::string out((m_bits.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < m_bits.size(); ++i)
        if (m_bits[i])
            out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
    return out;
}

namespace {
// Low byte first, as the header fields need it: 0x1234 becomes 0x34 0x12.
void Append16(std::string& s, unsigned v)
{
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>((v >> 8) & 0xFF);
}
void Append32(std::string& s, std::uint32_t v)
{
    Append16(s, v & 0xFFFF);
    Append16(s, v >> 16);
}
} // namespace

// Counts from offset 2, after the size and checksum bytes. The fixed fields take 22 bytes, and
// level 1 adds the OS id and a two-byte next size. "A.TXT" thus gives 27 at level 0 and 30 at
// level 1. Extended headers aren't counted.
int THeaderSpec::HeaderSize() const
{
    if (HeaderSizeOverride >= 0)
        return HeaderSizeOverride;
    // The top bit is masked out for the choice of layout only; Bytes() still writes LevelByte
    // whole, so 0x81 is laid out as level 1.
    const bool level1 = (LevelByte & 0x7F) == 1;
    return static_cast<int>(Name.size()) + (level1 ? 25 : 22) + static_cast<int>(ExtraAfterCrc.size());
}

std::string THeaderSpec::Bytes() const
{
    const bool level1 = (LevelByte & 0x7F) == 1;
    std::string h;
    // Only the low byte is stored, so a size of 262 is written as 6.
    h += static_cast<char>(HeaderSize());
    h += '\0'; // checksum, below
    h += Method;
    std::uint32_t packed = Packed;
    std::string extended;
    for (std::size_t i = 0; i < Extended.size(); ++i) {
        extended += Extended[i];
        // Each extended header ends with the size of the next one, including that one's own two
        // size bytes, and 0 ends the chain. Entries of 3 and 5 bytes give 5 in the base header,
        // then 7, then 0, and 12 bytes in all.
        Append16(extended, i + 1 < Extended.size() ? static_cast<unsigned>(Extended[i + 1].size() + 2) : 0);
    }
    if (level1 && PackedCountsExtended)
        packed += static_cast<std::uint32_t>(extended.size());
    Append32(h, packed);
    Append32(h, Expanded);
    Append32(h, TimeStamp);
    h += static_cast<char>(Attribute);
    h += static_cast<char>(LevelByte);
    h += static_cast<char>(Name.size());
    h += Name;
    Append16(h, Crc);
    h += ExtraAfterCrc;
    if (level1) {
        h += OsId;
        const unsigned first = FirstNextSizeOverride >= 0 ? static_cast<unsigned>(FirstNextSizeOverride)
                               : Extended.empty()          ? 0
                                                           : static_cast<unsigned>(Extended[0].size() + 2);
        Append16(h, first);
    }
    // The checksum covers the header-size bytes from offset 2 only.
    unsigned sum = 0;
    // The second bound keeps a HeaderSizeOverride larger than the real header from reading past
    // the end of h.
    for (int i = 2; i < HeaderSize() + 2 && i < static_cast<int>(h.size()); ++i)
        sum += static_cast<unsigned char>(h[static_cast<std::size_t>(i)]);
    // A ChecksumDelta that isn't a multiple of 256 makes the stored checksum wrong on purpose.
    h[1] = static_cast<char>((sum + static_cast<unsigned>(ChecksumDelta)) & 0xFF);
    // Extended headers are appended at level 0 too, though no size field there announces them.
    return h + extended;
}

// Overwrites Packed, Expanded and Crc in its own copy of the header, so false values for these
// need a direct call of Bytes(). The CRC covers the unpacked content, not the packed data.
std::string Member(THeaderSpec header, const std::string& packed, const std::string& content)
{
    header.Packed = static_cast<std::uint32_t>(packed.size());
    header.Expanded = static_cast<std::uint32_t>(content.size());
    header.Crc = ReferenceCrc16(content);
    return header.Bytes() + packed;
}

#ifdef _WIN32
namespace {

std::wstring Wide(const std::string& utf8)
{
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty())
        return {};
    const int size = ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<size_t>(size), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
    return wide;
}

// One argument as the C runtime of the called program splits it again:
// quoted, with backslashes doubled where a quote follows them.
std::wstring Quoted(const std::wstring& argument)
{
    std::wstring quoted = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only before a quote: one backslash and a quote become three
        // backslashes and the quote. Before other characters they stay as they are.
        quoted.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        quoted += c;
    }
    // The closing quote follows, so trailing backslashes are doubled; otherwise the last one would
    // escape it.
    quoted.append(2 * backslashes, L'\\');
    return quoted + L'"';
}

HANDLE InheritedFile(const std::wstring& path, DWORD access, DWORD disposition)
{
    // TRUE makes the handle inheritable, without which the child couldn't use it as a standard
    // stream.
    SECURITY_ATTRIBUTES inherit {sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    return ::CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, disposition,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

} // namespace

// The environment of this process with the changes of a leading
// "env [-u NAME]... [NAME=VALUE]..." (as tests write it for Linux), as a block
// for CreateProcessW; `first` is left at the program's name.
std::wstring ChildEnvironment(const std::vector<std::string>& argv, size_t& first)
{
    std::map<std::wstring, std::wstring> variables;
    if (LPWCH block = ::GetEnvironmentStringsW()) {
        for (LPWCH entry = block; *entry; entry += wcslen(entry) + 1) {
            const std::wstring text(entry);
            // The search starts at 1 because Windows keeps entries such as "=C:=C:\dir", whose
            // names begin with an equals sign.
            const size_t equals = text.find(L'=', 1);
            if (equals != std::wstring::npos)
                variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        ::FreeEnvironmentStringsW(block);
    }
    first = 0;
    if (!argv.empty() && argv[0] == "env") {
        // Stops at the first argument that is neither form. For env, -u, LANG, TZ=UTC, lhasa,
        // `first` ends at 4.
        for (first = 1; first < argv.size(); ++first) {
            const std::string& argument = argv[first];
            if (argument == "-u" && first + 1 < argv.size()) {
                variables.erase(Wide(argv[++first]));
            } else if (argument.find('=') != std::string::npos && argument[0] != '-') {
                const size_t equals = argument.find('=');
                variables[Wide(argument.substr(0, equals))] = Wide(argument.substr(equals + 1));
            } else {
                break;
            }
        }
    }
    std::wstring block;
    for (const auto& [name, value] : variables)
        block += name + L'=' + value + L'\0';
    // Each entry has its own null, and this extra one ends the block.
    return block + L'\0';
}

// Windows has no fork and exec: CreateProcessW with the output going to two
// files, as on Linux.
TProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& workingDirectory)
{
    TTempDir capture;
    const std::string outPath = capture.File("out");
    const std::string errPath = capture.File("err");
    size_t first = 0;
    // Must run before the command line is built, since it sets `first` past the env prefix.
    std::wstring environment = ChildEnvironment(argv, first);
    std::wstring commandLine;
    for (size_t i = first; i < argv.size(); ++i)
        commandLine += (commandLine.empty() ? L"" : L" ") + Quoted(Wide(argv[i]));
    HANDLE out = InheritedFile(Wide(outPath), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err = InheritedFile(Wide(errPath), GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE in = InheritedFile(L"NUL", GENERIC_READ, OPEN_EXISTING);
    STARTUPINFOW startup {};
    startup.cb = sizeof(startup);
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in;
    startup.hStdOutput = out;
    startup.hStdError = err;
    PROCESS_INFORMATION process {};
    const std::wstring folder = Wide(workingDirectory);
    // CreateProcessW may write to the command line, hence the mutable buffer. With no application
    // name given, it takes the program from the first quoted part.
    const bool started = ::CreateProcessW(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                          CREATE_UNICODE_ENVIRONMENT, environment.data(),
                                          folder.empty() ? nullptr : folder.c_str(), &startup, &process);
    // The child has its own inherited handles, so these can be closed before the wait, and also
    // when the start failed.
    for (HANDLE handle : {out, err, in}) {
        if (handle != INVALID_HANDLE_VALUE)
            ::CloseHandle(handle);
    }
    TProcessResult result;
    if (!started) {
        result.ExitCode = 127;
        return result;
    }
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.hProcess, &code);
    ::CloseHandle(process.hThread);
    ::CloseHandle(process.hProcess);
    result.ExitCode = static_cast<int>(code);
    result.Out = ReadFile(outPath);
    result.Err = ReadFile(errPath);
    return result;
}
#else
// argv must not be empty, since its first entry names the program. A relative program path
// containing a slash is resolved after the change to workingDirectory.
TProcessResult RunProgram(const std::vector<std::string>& argv, const std::string& workingDirectory)
{
    TTempDir capture;
    const std::string outPath = capture.File("out");
    const std::string errPath = capture.File("err");
    const pid_t pid = fork();
    if (pid < 0)
        throw std::runtime_error("fork failed");
    // The child leaves only through execvp or _exit. A return or exception would run the copied
    // destructors here and delete the capture folder under the parent.
    if (pid == 0) {
        const int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const int in = ::open("/dev/null", O_RDONLY);
        if (out < 0 || err < 0 || in < 0)
            _exit(126);
        dup2(in, 0);
        dup2(out, 1);
        dup2(err, 2);
        if (!workingDirectory.empty() && chdir(workingDirectory.c_str()) != 0)
            _exit(126);
        std::vector<char*> args;
        for (const auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        // execvp finds the end of the arguments by this null pointer.
        args.push_back(nullptr);
        execvp(args[0], args.data());
        // Reached only when execvp fails; 126 above means that the streams or the folder couldn't
        // be set up.
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    TProcessResult result;
    // A child ended by a signal has no exit code and is reported as -1.
    result.ExitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.Out = ReadFile(outPath);
    result.Err = ReadFile(errPath);
    return result;
}
#endif

} // namespace archive_test
