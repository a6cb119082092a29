#pragma once

#include "address_data.h"
#include "string_consts.h"

#include <QString>
#include <QStringList>
#include <QWidget>

#include <array>

class OrganizerSettings;
class QLabel;
class QTabWidget;

// One address page: the twelve fields of an address section of the
// organizer's settings. Values reach the settings only through
// StoreToSettings (when saving); until then the editors hold the only copy of
// the participant's changes.
class T_Adresse final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(T_Adresse)
public:
    // `settings` is not owned and must outlive the page (or be replaced by
    // SetSettings before the next store).
    T_Adresse(OrganizerSettings& settings, TStringConstLookup strings, QWidget* parent = nullptr);

    // Label texts from the string constants, each followed by ":".
    void SetLabelTexts();
    // Fills the editors from the section; changes from then on emit Changed.
    void LoadFromSettings(const QString& section);
    void StoreToSettings();
    void SetSettings(OrganizerSettings& settings) { m_settings = &settings; }
    const QString& SettingsSection() const { return m_section; }

    // Editors stay legible when locked: read-only, never greyed. The red
    // notice shows while finalized.
    void Lock(bool finalized, bool readOnly);
    bool IsLocked() const { return m_locked; }

    // One line per filled field for the protocol: label text and field text,
    // line breaks as CR LF.
    void GetSummaryLines(QStringList& lines) const;

    // Field texts in the order of AddressFields, line breaks as CR LF.
    QString FieldText(std::size_t field) const;
    QWidget* Editor(std::size_t field) const { return m_editors[field]; }
    QLabel* Label(std::size_t field) const { return m_labels[field]; }
    QLabel* FinalLabel() const { return m_final; }

    // Puts a field back to a text (undo, redo) and reports the change.
    void RestoreField(std::size_t field, const QString& text);

signals:
    void Changed();
    // A field the user left with another text than it had when entered.
    void FieldEdited(std::size_t field, const QString& before, const QString& after);

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormResize();
    void SetFieldText(std::size_t field, const QString& text);

    OrganizerSettings* m_settings;
    TStringConstLookup m_strings;
    QString m_section;
    std::array<QWidget*, AddressFieldCount> m_editors{};
    std::array<QLabel*, AddressFieldCount> m_labels{};
    std::array<bool, AddressFieldCount> m_hidden{};   // optional fields the section lacks
    QLabel* m_final;
    bool m_loaded = false;
    bool m_filling = false;
    bool m_locked = false;
    // Each field's text when the user entered it.
    std::array<QString, AddressFieldCount> m_entered{};
};

// The tab-sheet operations of the main window over its page control.

// When the section exists: shows the sheet's tab, creates the page on the
// sheet and loads it; returns the page. Otherwise nullptr and nothing changes.
// The caller sets the tab caption.
T_Adresse* ShowAddressPage(QTabWidget& tabs, QWidget& sheet, const QString& section, OrganizerSettings& settings,
                           const TStringConstLookup& strings);
// Hides the tab and frees what the sheet holds.
void ClearAddressPage(QTabWidget& tabs, QWidget& sheet);
// The page on the sheet when its tab is shown, else nullptr.
T_Adresse* AddressPageOn(QTabWidget& tabs, QWidget& sheet);
// Stores the page when its tab is shown, pointing it at `settings` first.
void StoreAddressPage(QTabWidget& tabs, QWidget& sheet, OrganizerSettings& settings);
void LockAddressPage(QTabWidget& tabs, QWidget& sheet, bool finalized, bool readOnly);
