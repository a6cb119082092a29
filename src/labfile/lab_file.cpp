#include "lab_file.h"

#include "byte_stream.h"
#include "comp_lha.h"
#include "errors.h"
#include "file_io.h"
#include "lab_file_refusal.h"
#include "lab_text.h"
#include "program_paths.h"
#include "string_consts.h"
#include "value_rules.h"
#include "versions.h"
#include "win1252.h"
#include "win1252_text.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <chrono>

namespace {

constexpr char kTwentyDots[] = "....................";

// Paths in messages: UTF-8, as the user knows them.
std::string ShownPath(const QString& path) { return QDir::toNativeSeparators(path).toStdString(); }

// `path` with its extension replaced by `extension`. A file of that name in
// any letter case is taken, since lab files come from systems that ignore case.
QString Sibling(const QString& path, std::string_view extension)
{
    const QFileInfo info(path);
    return FindFileNoCase(info.path(),
                          info.completeBaseName() + QString::fromLatin1(extension.data(), extension.size()));
}

std::string ReadAll(TByteStream& stream)
{
    std::string bytes(static_cast<std::size_t>(stream.Size()), '\0');
    stream.Seek(0);
    bytes.resize(stream.Read(bytes.data(), bytes.size()));
    return bytes;
}

// The .LAB locked for writing, or for reading only when writing is not allowed.
// A file locked by another writer fails both ways and is not opened.
std::unique_ptr<TFileStream> OpenLocked(const std::filesystem::path& localPath, bool& readOnly)
{
    const std::string path = PathText(localPath);
    // Write protection as the file system states it (Windows' read-only
    // attribute among it), not only what opening happens to allow: under
    // Wine run as root, or with backup rights, a protected file opens for
    // writing too.
    if (!ReplaceRefusal(localPath).empty()) {
        readOnly = true;
        return std::make_unique<TFileStream>(path, TFileStream::TMode::Read);
    }
    try {
        readOnly = false;
        return std::make_unique<TFileStream>(path, TFileStream::TMode::ReadWrite);
    } catch (const EFileInUse&) {
        throw;
    } catch (const EFileOpenError&) {
        readOnly = true;
        return std::make_unique<TFileStream>(path, TFileStream::TMode::Read);
    }
}

// Before anything reads from it: a folder, a FIFO or a device is no lab file,
// and reading a FIFO would wait for ever. Links are followed.
void RefuseUnlessRegularFile(const QString& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(FileSystemPath(path), error);
    if (error || !std::filesystem::exists(status) || std::filesystem::is_regular_file(status))
        return;
    const bool folder = std::filesystem::is_directory(status);
    throw ELabFileNoFile("The file \"" + ShownPath(path) + "\" could not be read: " +
                             (folder ? "it is a folder." : "it is not a regular file."),
                         path, folder);
}

// What saves killed before they could tidy up left beside the files.
constexpr std::chrono::minutes kStaleTemporaryAge{1};

// The member names of a container: its own file name with the part's extension.
std::string MemberBase(const QString& containerPath)
{
    return LabTextToBytes(QFileInfo(containerPath).completeBaseName(), '?');
}

// Refuses a part holding a line (header, record or settings value) longer
// than any real lab file has, before its text is taken apart.
void RefuseOverlongLines(std::string_view bytes, const QString& path)
{
    std::size_t start = 0;
    while (start <= bytes.size()) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n", start), bytes.size());
        if (end - start > kMaxLabFileLine)
            throw EFailedToOpen("The file \"" + ShownPath(path) +
                                "\" holds a line longer than 1 MB, which no lab file has; it is not opened.");
        start = end + 1;
    }
}

// The table and the settings member of a container, as stored.
std::pair<std::string, std::string> ContainerParts(const QString& path)
{
    RefuseUnlessRegularFile(path);
    TMemoryStream archive(ReadWholeFile(FileSystemPath(path)));
    TCompLHA lha;
    lha.ScanArchive(archive);
    const std::string base = MemberBase(path);
    auto extract = [&](std::string_view extension) {
        const std::string wanted = base + std::string(extension);
        const auto& names = lha.MemberNames();
        for (std::size_t i = 0; i < names.size(); ++i) {
            if (!SameTextAnsi(names[i], wanted))
                continue;
            if (lha.MemberInfos()[i].ExpandedSize > kMaxLabFileMember)
                throw EFailedToOpen("The member \"" + Win1252ToUtf8(names[i]) + "\" of \"" + ShownPath(path) +
                                    "\" is too large to be opened.");
            TMemoryStream member;
            archive.Seek(0);
            lha.ExtractMemberToStream(archive, member, names[i]);
            return std::move(member.Bytes());
        }
        throw ELabFileRefused("FileIncomplete", {ShownPath(path)});
    };
    std::string table = extract(kExtLab);
    RefuseOverlongLines(table, path);
    std::string settings = extract(kExtLa2);
    RefuseOverlongLines(settings, path);
    return {std::move(table), std::move(settings)};
}

// A whole container, table first, in the archive's default header format and
// method, put in place of the old file by the safe replace.
void WriteContainer(const QString& path, const std::string& tableBytes, const std::string& settingsBytes)
{
    const std::string base = MemberBase(path);
    TCompLHA lha;
    TMemoryStream archive;
    TMemoryStream table(tableBytes);
    lha.AppendMember(archive, table, lha.CompressionMethod, base + std::string(kExtLab));
    TMemoryStream settings(settingsBytes);
    lha.AppendMember(archive, settings, lha.CompressionMethod, base + std::string(kExtLa2));
    ReplaceFileContents(FileSystemPath(path), archive.Bytes());
}

} // namespace

struct TLabFile::TOpenFile {
    QString FileName;
    QString SettingsFileName;
    bool ContainerMode = false;
    bool ReadOnlyMode = false;
    std::unique_ptr<TFileStream> LabStream; // the locked .LAB of a pair
    OrganizerSettings Settings;
    TMeasurementLists Lists;
    TMeasurementTable Table;
    QString LabText;
    bool LabCodeShown = false;
    bool LabIdentified = false;
    bool SampleCodesEditable = false;
    bool RowMandatoryIfPartlyFilled = false;
    bool OrvLayout = false;
    bool PrintHints = false;
    bool PrintComment = false;
    std::vector<TAddressPage> AddressPages;
};

TLabFile::TLabFile() : m_programVersion(ProgramVersion()) {}

TLabFile::~TLabFile() = default;

void TLabFile::Close() { m_open.reset(); }

void TLabFile::Open(const QString& path)
{
    Close();
    auto file = std::make_unique<TOpenFile>();
    file->FileName = QFileInfo(path).absoluteFilePath();
    const std::string extension = "." + QFileInfo(path).suffix().toUpper().toStdString();
    if (extension == kExtContainer) {
        file->ContainerMode = true;
        LoadContainer(*file);
    } else if (extension == kExtLab || extension == kExtLa2) {
        LoadPair(*file);
    } else {
        throw ELabFileRefused("FileInvalid", {ShownPath(file->FileName)});
    }
    ReadSettings(*file);
    m_open = std::move(file);
    RemoveStaleTemporaryFiles(FileSystemPath(m_open->FileName), kStaleTemporaryAge);
    if (!m_open->ContainerMode)
        RemoveStaleTemporaryFiles(FileSystemPath(m_open->SettingsFileName), kStaleTemporaryAge);
}

void TLabFile::LoadPair(TOpenFile& file) const
{
    file.FileName = Sibling(file.FileName, kExtLab);
    RefuseUnlessRegularFile(file.FileName);
    file.LabStream = OpenLocked(FileSystemPath(file.FileName), file.ReadOnlyMode);
    std::string tableBytes = ReadAll(*file.LabStream);
    RefuseOverlongLines(tableBytes, file.FileName);

    file.SettingsFileName = Sibling(file.FileName, kExtLa2);
    if (!QFileInfo::exists(file.SettingsFileName))
        throw ELabFileRefused("NoLA2Message", {ShownPath(file.SettingsFileName)});
    RefuseUnlessRegularFile(file.SettingsFileName);
    std::string settingsBytes = ReadWholeFile(FileSystemPath(file.SettingsFileName));
    RefuseOverlongLines(settingsBytes, file.SettingsFileName);
    file.Settings.LoadFromBytes(std::move(settingsBytes));
    file.Settings.SetFileName(FileSystemPath(file.SettingsFileName));
    // Saving replaces the .LA2 as well, so it must be writable too.
    if (!ReplaceRefusal(FileSystemPath(file.SettingsFileName)).empty())
        file.ReadOnlyMode = true;
    file.Lists = MeasurementListsFrom(file.Settings);
    file.Table = ReadMeasurementTable(std::move(tableBytes), file.Lists);
}

void TLabFile::LoadContainer(TOpenFile& file) const
{
    auto [tableBytes, settingsBytes] = ContainerParts(file.FileName);
    file.ReadOnlyMode = !ReplaceRefusal(FileSystemPath(file.FileName)).empty();
    file.Settings.LoadFromBytes(std::move(settingsBytes));
    file.Lists = MeasurementListsFrom(file.Settings);
    file.Table = ReadMeasurementTable(std::move(tableBytes), file.Lists);
}

void TLabFile::ReadSettings(TOpenFile& file) const
{
    const OrganizerSettings& settings = file.Settings;
    const std::string required = settings.ReadString("Versionen", "MinVersionKalvuna", "");
    if (!required.empty() && CompareVersions(m_programVersion, required, 4) < 0)
        throw ELabFileRefused("VersionRequired",
                              {ShownPath(file.FileName), m_programVersion, Win1252ToUtf8(required)});

    const std::string code = settings.ReadString("Namen", "LCode", "");
    const std::string name = settings.ReadString("Namen", "LName", "");
    file.LabCodeShown = !code.empty();
    file.LabText = ::LabText(file.LabCodeShown ? code : name);
    file.LabIdentified = !file.LabText.isEmpty();
    file.SampleCodesEditable = !file.LabIdentified && settings.ReadBool("ProbenCode", "PCode", false);

    file.OrvLayout = settings.ReadFlag("General", "ORV");
    file.RowMandatoryIfPartlyFilled = settings.ReadFlag("General", "bRowIsMandatoryIfAnyCellIsFilled");
    file.PrintHints = settings.ReadFlag("Protokoll", "Hinweis");
    file.PrintComment = settings.ReadFlag("Comment", "Ok");

    bool alone = false;
    bool first = false;
    for (const TAddressPageKind& kind : kAddressPageKinds) {
        if (alone || !settings.SectionExists(kind.Section))
            continue;
        if (kind.Rule == TAddressRule::BesideFirst && !first)
            continue;
        alone = kind.Rule == TAddressRule::Alone;
        first = first || kind.Rule == TAddressRule::First;
        file.AddressPages.push_back({kind.Slot, std::string(kind.Section), std::string(kind.CaptionConst)});
    }
}

TLabFile::TOpenFile& TLabFile::Current() const
{
    if (!m_open)
        throw EKalvunaError("No lab file is open.");
    return *m_open;
}

QString TLabFile::FileName() const { return m_open ? m_open->FileName : QString(); }
QString TLabFile::SettingsFileName() const { return m_open ? m_open->SettingsFileName : QString(); }
bool TLabFile::ContainerMode() const { return m_open && m_open->ContainerMode; }
bool TLabFile::ReadOnlyMode() const { return m_open && m_open->ReadOnlyMode; }
QString TLabFile::LabText() const { return m_open ? m_open->LabText : QString(); }
bool TLabFile::LabCodeShown() const { return m_open && m_open->LabCodeShown; }
bool TLabFile::LabIdentified() const { return m_open && m_open->LabIdentified; }
bool TLabFile::SampleCodesEditable() const { return m_open && m_open->SampleCodesEditable; }
bool TLabFile::RowMandatoryIfPartlyFilled() const { return m_open && m_open->RowMandatoryIfPartlyFilled; }
bool TLabFile::OrvLayout() const { return m_open && m_open->OrvLayout; }
bool TLabFile::PrintHints() const { return m_open && m_open->PrintHints; }
bool TLabFile::PrintComment() const { return m_open && m_open->PrintComment; }

QString TLabFile::LaborCaption(const QString& labCode, const QString& lab) const
{
    if (!LabIdentified())
        return QString::fromLatin1(kTwentyDots);
    return (LabCodeShown() ? labCode : lab) + LabText();
}

QString TLabFile::ComparisonName() const
{
    return m_open ? ::LabText(m_open->Settings.ReadString("Namen", "RBezeichnung", "")) : QString();
}

const std::vector<TAddressPage>& TLabFile::AddressPages() const
{
    static const std::vector<TAddressPage> none;
    return m_open ? m_open->AddressPages : none;
}

OrganizerSettings& TLabFile::Settings() { return Current().Settings; }
const OrganizerSettings& TLabFile::Settings() const { return Current().Settings; }
TMeasurementTable& TLabFile::Table() { return Current().Table; }
const TMeasurementTable& TLabFile::Table() const { return Current().Table; }
const TMeasurementLists& TLabFile::Lists() const { return Current().Lists; }

bool TLabFile::IsFinalized() const
{
    return m_open && m_open->Settings.SectionExists("Abschluss") &&
           m_open->Settings.ReadBool("Abschluss", "Abschluss", true);
}

QString TLabFile::FinalizedDate() const
{
    return m_open ? ::LabText(m_open->Settings.ReadString("Abschluss", "Datum", "")) : QString();
}

void TLabFile::MarkFinalized(const QDate& day)
{
    OrganizerSettings& settings = Current().Settings;
    settings.WriteString("Abschluss", "Abschluss", "1");
    settings.WriteString("Abschluss", "Datum", day.toString(QStringLiteral("yyyy-MM-dd")).toStdString());
}

void TLabFile::FinalizeAndSave(const QDate& day, const QString& currentLanguage,
                               const std::function<void()>& storeSettings)
{
    const OrganizerSettings before = Current().Settings;
    MarkFinalized(day);
    try {
        Save(currentLanguage, storeSettings);
    } catch (...) {
        Current().Settings = before;
        throw;
    }
}

void TLabFile::Save(const QString& currentLanguage, const std::function<void()>& storeSettings)
{
    TOpenFile& file = Current();
    if (file.ReadOnlyMode)
        throw EKalvunaError("The file \"" + ShownPath(file.FileName) + "\" is read only and cannot be saved.");
    // The pattern dates are typed in, with a four-digit year, so that the file describes its own dates.
    file.Settings.WriteString("Datum", "ShortDateFormat", LabTextToBytes(EntryDateFormat(), '?'));
    file.Settings.WriteString("Versionen", "Kalvuna", LabTextToBytes(currentLanguage, '?') + "|" + m_programVersion);
    if (storeSettings)
        storeSettings();
    const std::string tableBytes = MeasurementTableBytes(file.Table);
    if (file.ContainerMode)
        SaveContainer(tableBytes);
    else
        SavePair(tableBytes);
}

void TLabFile::SavePair(const std::string& tableBytes)
{
    TOpenFile& file = *m_open;
    const std::filesystem::path labPath = FileSystemPath(file.FileName);
    // Both parts are written whole before either is put in place, so that the
    // pair on disk is the old or the new one. The old .LAB stays locked until
    // the new one is in its place and locked; a .LAB written in place is the
    // locked file itself.
    TFileReplacement table(labPath);
    table.Write(tableBytes);
    TFileReplacement settings(FileSystemPath(file.SettingsFileName));
    file.Settings.RenderTo([&settings](std::string_view bytes) { settings.Write(bytes); });
#ifdef _WIN32
    // Windows refuses to rename over a file that is open, our own handle
    // included: the lock is let go for the moment of the commit and taken
    // again after it, whether the commit worked or not.
    file.LabStream.reset();
    try {
        CommitTogether({&table, &settings});
    } catch (...) {
        file.LabStream = OpenLocked(labPath, file.ReadOnlyMode);
        throw;
    }
    file.LabStream = OpenLocked(labPath, file.ReadOnlyMode);
#else
    CommitTogether({&table, &settings});
    if (!table.InPlace())
        file.LabStream = std::make_unique<TFileStream>(PathText(labPath), TFileStream::TMode::ReadWrite);
#endif
}

void TLabFile::SaveContainer(const std::string& tableBytes)
{
    WriteContainer(m_open->FileName, tableBytes, m_open->Settings.Render());
}

std::pair<std::string, std::string> TLabFile::PartsAsStored() const
{
    const TOpenFile& file = Current();
    if (file.ContainerMode)
        return ContainerParts(file.FileName);
    return {ReadAll(*file.LabStream), ReadWholeFile(FileSystemPath(file.SettingsFileName))};
}

void TLabFile::PackInto(const QString& containerPath) const
{
    const auto [table, settings] = PartsAsStored();
    WriteContainer(containerPath, table, settings);
}

void TLabFile::UnpackInto(const QString& folder) const
{
    const auto [table, settings] = PartsAsStored();
    const QString base = QDir(folder).filePath(QFileInfo(FileName()).completeBaseName());
    ReplaceFileContents(FileSystemPath(base + QString::fromLatin1(kExtLab.data(), kExtLab.size())), table);
    ReplaceFileContents(FileSystemPath(base + QString::fromLatin1(kExtLa2.data(), kExtLa2.size())), settings);
}
