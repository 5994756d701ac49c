#pragma once

#include "base/setting_font.h"
#include "store/settings.h"
#include "ui/dialogs/filters/paged_editor.h"
#include "ui/dialogs/options/shortcut_tree.h"

#include <QList>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

class QBoxLayout;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QSpinBox;

namespace vantor {

class TShortcuts;

// The program options: every page of program-wide settings and the
// shortcut table. The controls are filled from the settings when made;
// Apply and OK write them all back, Cancel writes nothing.
class TOptions : public TPagedEditor {
    Q_OBJECT
public:
    TOptions(TShortcuts &shortcuts, const QList<TShortcutScreen> &screens, QWidget *parent = nullptr);

    // The other dialogs it opens, replaceable (tests answer here).
    // A line of text (caption, prompt); none when cancelled.
    using TextInput = std::function<std::optional<QString>(const QString &, const QString &)>;
    using FontChooser = std::function<std::optional<SettingFont>(const SettingFont &)>;
    using ColourChooser = std::function<std::optional<int>(int)>;
    // A folder (title, folder offered); empty when cancelled.
    using FolderChooser = std::function<QString(const QString &, const QString &)>;
    void SetInput(TextInput input) { m_input = std::move(input); }
    void SetFontChooser(FontChooser chooser) { m_chooseFont = std::move(chooser); }
    void SetColourChooser(ColourChooser chooser) { m_chooseColour = std::move(chooser); }
    void SetFolderChooser(FolderChooser chooser) { m_chooseFolder = std::move(chooser); }
    TShortcutTree *Shortcuts() const { return m_shortcutTree; }

    // The values as the dialog holds them now (saved or not).
    SettingFont ViewFont(int group) const { return m_viewFonts.at(size_t(group)); }
    int BackgroundColour() const { return m_background; }
    SettingFont StateFont(int state) const { return m_stateFonts.at(size_t(state)); }

    // Fills every control from the settings and the shortcut table again.
    void Load();
    void reject() override;

    // Both encoding lists: "Automatic Selection", then the encodings in
    // their number order (stored value = line - 1).
    static QStringList EncodingNames();

Q_SIGNALS:
    // The spelling page's link: the spell checker's own set-up.
    void SpellingSetupRequested();

protected:
    bool save() override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // One control (or a few that make one value) and its setting.
    struct Binding {
        std::function<void()> load;
        std::function<void()> save;
    };
    void bind(std::function<void()> load, std::function<void()> save);
    void bindCheck(QCheckBox *box, SettingId id);
    // Button i stands for values[i] (a logical as 0/1).
    void bindChoice(const QList<QRadioButton *> &buttons, SettingId id, const QList<int> &values);
    void bindSpin(QSpinBox *spin, SettingId id);
    void bindText(QLineEdit *edit, SettingId id);
    void bindEncoding(QListWidget *list, SettingId id);
    static void storeLogical(SettingId id, bool value);
    static void storeInteger(SettingId id, int value);
    static void storeFont(const QString &group, const SettingFont &font);
    // A change by the user (not by Load) turns Apply on.
    void edited();

    // The pages, in tree order (options_pages.cpp, options_display.cpp).
    void addGeneralPages();
    void addEditingPages();
    void addMyThreadsPages();
    void addDisplayPages();
    void addDownloadingPages();
    void addSendingPages();
    void addAttachmentPages();
    void addKeyboardPage(const QList<TShortcutScreen> &screens);
    QListWidget *encodingList(QWidget *parent, const char *name);
    void showViewFonts();
    void showStateFonts();
    void chooseViewFont(int group);
    void chooseStateFont(int state);
    void updateEnabling();

    TShortcuts &m_shortcuts;
    QList<Binding> m_bindings;
    bool m_loading = false;
    TextInput m_input;
    FontChooser m_chooseFont;
    ColourChooser m_chooseColour;
    FolderChooser m_chooseFolder;

    std::array<SettingFont, 4> m_viewFonts; // Headers, Body, Hyperlink, Signature
    int m_background = 0;
    std::array<SettingFont, 8> m_stateFonts;
    QWidget *m_sampleBackground = nullptr;
    std::array<QLabel *, 4> m_samples{};
    QListWidget *m_colouring = nullptr;
    QListWidget *m_customHeaders = nullptr;
    QCheckBox *m_autoHeaders = nullptr;
    QSpinBox *m_autoHeadersDelay = nullptr;
    QRadioButton *m_lastHeaders = nullptr;
    QSpinBox *m_headerCount = nullptr;
    QCheckBox *m_smtpLogin = nullptr;
    QLineEdit *m_smtpUser = nullptr;
    QLineEdit *m_smtpPassword = nullptr;
    QRadioButton *m_yEnc = nullptr;
    QCheckBox *m_split = nullptr;
    QSpinBox *m_splitSize = nullptr;
    QLabel *m_splitUnit = nullptr;
    QRadioButton *m_singleDirectory = nullptr;
    QLineEdit *m_directory = nullptr;
    QWidget *m_browse = nullptr;
    TShortcutTree *m_shortcutTree = nullptr;
};

// Texts of the options dialog (section Options of lang.ini).
QString OptionsText(const char *key, const char *english);

} // namespace vantor
