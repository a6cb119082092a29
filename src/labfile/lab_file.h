#pragma once

#include "errors.h"
#include "measurement_table.h"
#include "organizer_settings.h"

#include <QDate>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class TFileStream;

// A part of a lab file that is no file to read: a folder, a FIFO, a device.
// Refused before anything reads from it; the window words it itself.
class ELabFileNoFile : public EFailedToOpen {
public:
    ELabFileNoFile(const std::string& message, QString path, bool folder)
        : EFailedToOpen(message), m_path(std::move(path)), m_folder(folder)
    {
    }
    const QString& Path() const { return m_path; }
    bool Folder() const { return m_folder; }

private:
    QString m_path;
    bool m_folder;
};

// The address sections a lab file may carry and the page each becomes.
enum class TAddressRule {
    Alone,          // present: the only address page
    First,          // present and no page alone
    BesideFirst     // present and the First one present
};

struct TAddressPageKind {
    std::string_view Section;
    int Slot;                      // 0, 1, 2: the first, second, third address page
    std::string_view CaptionConst; // string constant of the tab caption
    TAddressRule Rule;
};

inline constexpr TAddressPageKind kAddressPageKinds[] = {
    {"Labordetails", 0, "Labordetails", TAddressRule::Alone},
    {"Messstelle", 0, "Messstelle", TAddressRule::First},
    {"Analysenlabor", 1, "Analysenlabor", TAddressRule::BesideFirst},
    {"Rechnungsanschrift", 2, "Rechnungsdetails", TAddressRule::BesideFirst},
};

struct TAddressPage {
    int Slot = 0;
    std::string Section;
    std::string CaptionConst;
};

// One open lab file: a container "<name>.Kalvuna" or a pair "<name>.LAB" and
// "<name>.LA2", with its settings, its measurement table and what the window,
// the protocol and kalvuna-tool read from them. Needs no window.
//
// In pair mode the .LAB stays open and locked against every other writer while
// the document is open. A lab file opens read only when the user may not
// write the container or either part of the pair (write protection, a
// read-only medium), since saving would be refused.
// Saving never leaves a half-written file: every file is built whole beside
// the old one and renamed over it, or, in a folder that may not be written,
// written in place with the old bytes kept to be put back (TFileReplacement).
class TLabFile {
public:
    TLabFile();
    ~TLabFile();
    TLabFile(const TLabFile&) = delete;
    TLabFile& operator=(const TLabFile&) = delete;

    // The version opening checks against; ProgramVersion() unless set.
    void SetProgramVersion(std::string version) { m_programVersion = std::move(version); }
    const std::string& ProgramVersionText() const { return m_programVersion; }

    // Opens a container (extension ".Kalvuna", any case) or a pair (".LAB" or
    // ".LA2", any case). A refusal raises ELabFileRefused; a part that is no
    // regular file (a folder, FIFO or device) EFailedToOpen before anything
    // reads from it; every other error its own error. After any error the
    // document is closed. Once open, the temporary files that killed saves
    // left for its files are removed (RemoveStaleTemporaryFiles).
    void Open(const QString& path);
    void Close();

    bool FileIsOpen() const { return m_open != nullptr; }
    // The container path, or the .LAB path of a pair (found without regard to
    // the case of its extension); empty when closed.
    QString FileName() const;
    // The .LA2 path of a pair; empty for a container.
    QString SettingsFileName() const;
    bool ContainerMode() const;
    bool ReadOnlyMode() const;

    // The laboratory: its code, or its name when there is no code.
    QString LabText() const;
    bool LabCodeShown() const;
    bool LabIdentified() const;
    bool SampleCodesEditable() const;
    // The status-bar text: labCode or lab (the texts in force) followed by
    // LabText, or twenty dots to write the laboratory on when unnamed.
    QString LaborCaption(const QString& labCode, const QString& lab) const;

    bool RowMandatoryIfPartlyFilled() const;
    bool OrvLayout() const;
    bool PrintHints() const;
    bool PrintComment() const;
    QString ComparisonName() const;
    const std::vector<TAddressPage>& AddressPages() const;

    // Valid while open. Edits go straight into them; Save writes them.
    OrganizerSettings& Settings();
    const OrganizerSettings& Settings() const;
    TMeasurementTable& Table();
    const TMeasurementTable& Table() const;
    const TMeasurementLists& Lists() const;

    // Whether the settings carry the finalization mark: a section Abschluss
    // whose key Abschluss, read as a boolean with the default true, is true.
    bool IsFinalized() const;
    // The day of finalizing as stored ("yyyy-mm-dd"); empty when absent.
    QString FinalizedDate() const;
    // Writes the mark and the day into the settings; Save writes them out.
    void MarkFinalized(const QDate& day);

    // Writes the table and the settings back, with the save date format and
    // "<language>|<version>" in the settings, written before `storeSettings`
    // runs (the pages put their entries into the settings), so that a section
    // a page adds comes after them. A container is rebuilt whole
    // (".LAB" then ".LA2") and renamed over the old one; a pair's two files
    // are both written whole before its .LAB and then its .LA2 are put in
    // place (CommitTogether), the .LAB locked again at once. A failure raises
    // an error naming the file; the files hold the complete old or the
    // complete new pair, and the document keeps its changes.
    void Save(const QString& currentLanguage, const std::function<void()>& storeSettings = {});
    // Marks the file finalized and saves it. When the save fails the settings
    // get their lines before the mark back exactly, so the document never
    // claims a finalization that the file on disk lacks; the error is raised
    // again.
    void FinalizeAndSave(const QDate& day, const QString& currentLanguage,
                         const std::function<void()>& storeSettings = {});

    // The table and the settings as the file holds them now, byte for byte.
    std::pair<std::string, std::string> PartsAsStored() const;
    // A container with both parts as stored, its members named after it.
    void PackInto(const QString& containerPath) const;
    // The pair "<name>.LAB" and "<name>.LA2" in the folder, parts as stored.
    void UnpackInto(const QString& folder) const;

private:
    struct TOpenFile;
    void LoadPair(TOpenFile& file) const;
    void LoadContainer(TOpenFile& file) const;
    void ReadSettings(TOpenFile& file) const;
    void SavePair(const std::string& tableBytes);
    void SaveContainer(const std::string& tableBytes);
    TOpenFile& Current() const;

    std::string m_programVersion;
    std::unique_ptr<TOpenFile> m_open;
};

// A member of a container larger than this is refused before it is expanded.
inline constexpr std::uint64_t kMaxLabFileMember = 0x7FFFFFFFu;
// No real lab file has a line (a header, a record, a settings value) of 1 MB;
// a file with a longer one is refused before its text is taken apart, so that
// it cannot take minutes and gigabytes.
inline constexpr std::size_t kMaxLabFileLine = std::size_t{1} << 20;
