/*
 * Builds the Display pages: thread highlighting, the message display samples, header colouring,
 * HTML viewing and display encoding. It also builds the encoding list that the editing pages
 * share. The view fonts, background colour and state fonts are kept in the dialog's members rather
 * than in controls. Their bindings copy the settings into those members and show them, and their
 * save functions copy the members back. A double-click on a sample, the sample background or a
 * colouring line opens a chooser, writes the result into the member, redraws it and marks the
 * dialog edited.
 */
#include "ui/dialogs/options/options.h"
#include "ui/dialogs/options/options_panel.h"
#include "ui/widgets/setting_look.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace vantor {

namespace {

// The message view's font groups in the order of the samples.
const char *const kViewGroups[4] = {"Headers", "Body", "Hyperlink", "Signature"};

struct ColouringLine {
    const char *key;
    const char *text;
};
// Line i of the colouring list edits m_stateFonts[i], which is saved to group i of
// TSettings::StateFontGroups.
const ColouringLine kColouringLines[8] = {
    {"DownloadedUnreadHeader", "Downloaded and unread message header"},
    {"DownloadedReadHeader", "Downloaded and read message header"},
    {"NotDownloadedUnreadHeader", "Not downloaded and unread message header"},
    {"NotDownloadedReadHeader", "Not downloaded and read message header"},
    {"WatchedUnreadHeader", "Watched and unread message header"},
    {"WatchedReadHeader", "Watched and read message header"},
    {"IgnoredUnreadHeader", "Ignored and Unread message header"},
    {"IgnoredReadHeader", "Ignored and read message header"},
};

QString styleOf(const SettingFont &font)
{
    // The colour is carried in the font setting apart from the QFont, so it reaches the label as a
    // style sheet colour written as #rrggbb by QColor::name.
    return QStringLiteral("color: %1;").arg(FromColourValue(font.colour).name());
}

} // namespace

void TOptions::addDisplayPages()
{
    QTreeWidgetItem *top = addGroup(OptionsText("DisplayHeader", "Display"));

    TOptionsPanel thread("ThreadPanel", "Thread Highlighting", this);
    bindCheck(thread.Check("HighlightThreadCheck", "Highlight threads that contain new headers."),
              SettingId::HighlightThread);
    bindCheck(thread.Check("HighlightSubThreadCheck", "Hightlight sub-threads that contain new headers."),
              SettingId::HighlightSubThread);
    thread.End();
    addPage(OptionsText("ThreadHeader", "Thread Highlighting"), thread.Widget(), top);

    TOptionsPanel display("MessageDisplayPanel", "Message Display", this);
    // With autoFillBackground on, the frame paints its palette's Window colour, which
    // showViewFonts sets to the chosen background.
    auto *background = new QFrame(display.Widget());
    background->setObjectName(QStringLiteral("SampleBackground"));
    background->setFrameShape(QFrame::StyledPanel);
    background->setAutoFillBackground(true);
    background->setAccessibleName(QStringLiteral("Background"));
    auto *samples = new QVBoxLayout(background);
    const char *names[4] = {"HeadersSample", "BodySample", "HyperlinkSample", "SignatureSample"};
    const char *texts[4] = {"Newsgroups: alt.group.something", "Body of the message text.", "http://www.example.com/",
                            "-- \nSignature Text"};
    for (int i = 0; i < 4; ++i) {
        auto *sample = new QLabel(QString::fromLatin1(texts[i]), background);
        sample->setObjectName(QString::fromLatin1(names[i]));
        // The dialog filters each sample's events so that eventFilter can turn a double-click on
        // it into a font choice; sample i stands for kViewGroups[i].
        sample->installEventFilter(this);
        samples->addWidget(sample);
        m_samples[size_t(i)] = sample;
    }
    samples->addStretch(1);
    // The frame gets the same filter. A double-click on a label is consumed for that label, so
    // only clicks on the frame's free area pick the background colour.
    background->installEventFilter(this);
    m_sampleBackground = background;
    display.Add(background, 1);
    // These functions fill and read the members, not controls, so choices made with the choosers
    // reach the settings only on save.
    bind(
        [this] {
            for (int i = 0; i < 4; ++i)
                m_viewFonts[size_t(i)] = Settings().Font(QString::fromLatin1(kViewGroups[i]));
            m_background = Settings().BackgroundColour();
            showViewFonts();
        },
        [this] {
            for (int i = 0; i < 4; ++i)
                storeFont(QString::fromLatin1(kViewGroups[i]), m_viewFonts[size_t(i)]);
            storeInteger(SettingId::BackgroundColour, m_background);
        });
    addPage(OptionsText("MessageDisplayHeader", "Message Display"), display.Widget(), top);

    TOptionsPanel colouring("ColouringPanel", "Message Colouring", this);
    m_colouring = new QListWidget(colouring.Widget());
    m_colouring->setObjectName(QStringLiteral("ColouringList"));
    for (const ColouringLine &line : kColouringLines)
        m_colouring->addItem(OptionsText(line.key, line.text));
    colouring.Add(m_colouring, 1);
    colouring.Label("ColouringHint", "(Double-click item to change)");
    // row(item) gives the line index, which chooseStateFont checks against the size of
    // m_stateFonts before using it.
    connect(m_colouring, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem *item) { chooseStateFont(m_colouring->row(item)); });
    bind(
        [this] {
            const QStringList groups = TSettings::StateFontGroups();
            for (int i = 0; i < int(m_stateFonts.size()); ++i)
                m_stateFonts[size_t(i)] = Settings().Font(groups.at(i));
            showStateFonts();
        },
        [this] {
            const QStringList groups = TSettings::StateFontGroups();
            for (int i = 0; i < int(m_stateFonts.size()); ++i)
                storeFont(groups.at(i), m_stateFonts[size_t(i)]);
        });
    addPage(OptionsText("HeaderColouringHeader", "Header Colouring"), colouring.Widget(), top);

    TOptionsPanel html("HTMLPanel", "HTML Message Viewing", this);
    bindCheck(html.Check("ViewHTMLCheck", "Enable viewing of HTML messages."), SettingId::ViewHTML);
    html.End();
    addPage(OptionsText("HTMLHeader", "HTML Viewing"), html.Widget(), top);

    TOptionsPanel encoding("DisplayEncodingPanel", "Message Display Encoding", this);
    QListWidget *encodings = encodingList(encoding.Widget(), "DisplayEncodingList");
    encoding.Add(encodings, 1);
    bindEncoding(encodings, SettingId::DisplayEncoding);
    addPage(OptionsText("DisplayEncodingHeader", "Display Encoding"), encoding.Widget(), top);
}

QListWidget *TOptions::encodingList(QWidget *parent, const char *name)
{
    auto *list = new QListWidget(parent);
    list->setObjectName(QString::fromLatin1(name));
    for (const QString &encoding : EncodingNames()) {
        auto *item = new QListWidgetItem(encoding, list);
        // Items are user-checkable, so ticking one fires itemChanged, and the handler below uses
        // that to keep the ticks exclusive.
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    // One line at most is ticked: ticking one clears the others.
    connect(list, &QListWidget::itemChanged, this, [this, list](QListWidgetItem *changed) {
        // Blocks the list's signals so that the setCheckState calls below do not run this handler
        // again.
        const QSignalBlocker quiet(list);
        if (changed->checkState() != Qt::Checked) {
            // Like a radio button, the ticked line stays until another is ticked.
            changed->setCheckState(Qt::Checked);
            // Putting the tick back is not an edit, so edited is not called.
            return;
        }
        for (int i = 0; i < list->count(); ++i) {
            if (list->item(i) != changed)
                list->item(i)->setCheckState(Qt::Unchecked);
        }
        // Reached only when a new line has been ticked and the others cleared.
        edited();
    });
    return list;
}

void TOptions::bindEncoding(QListWidget *list, SettingId id)
{
    bind(
        [list, id] {
            const int line = Settings().Integer(id) + 1;
            // Blocked so that ticking done by Load does not run the exclusive-tick handler or
            // count as an edit.
            const QSignalBlocker quiet(list);
            for (int i = 0; i < list->count(); ++i)
                list->item(i)->setCheckState(i == line ? Qt::Checked : Qt::Unchecked);
            // A number outside the list ticks nothing and is stored again as automatic.
        },
        [list, id] {
            int value = -1;
            for (int i = 0; i < list->count(); ++i) {
                if (list->item(i)->checkState() == Qt::Checked)
                    value = i - 1;
            }
            storeInteger(id, value);
        });
}

void TOptions::showViewFonts()
{
    // The background is drawn from the palette and each sample from its font and style sheet, all
    // taken from the members and not from the settings.
    QPalette palette = m_sampleBackground->palette();
    palette.setColor(QPalette::Window, FromColourValue(m_background));
    m_sampleBackground->setPalette(palette);
    for (int i = 0; i < 4; ++i) {
        QLabel *sample = m_samples[size_t(i)];
        sample->setFont(FontOfSetting(m_viewFonts[size_t(i)]));
        sample->setStyleSheet(styleOf(m_viewFonts[size_t(i)]));
    }
}

void TOptions::showStateFonts()
{
    // Each line is drawn in its own state font and colour, so the list shows how those headers
    // will look.
    for (int i = 0; i < m_colouring->count(); ++i) {
        m_colouring->item(i)->setFont(FontOfSetting(m_stateFonts[size_t(i)]));
        m_colouring->item(i)->setForeground(FromColourValue(m_stateFonts[size_t(i)].colour));
    }
}

void TOptions::chooseViewFont(int group)
{
    // A cancelled choice leaves the font and the Apply button as they were.
    if (const std::optional<SettingFont> font = m_chooseFont(m_viewFonts[size_t(group)])) {
        m_viewFonts[size_t(group)] = *font;
        showViewFonts();
        edited();
    }
}

void TOptions::chooseStateFont(int state)
{
    // Rows out of range, including -1, are ignored.
    if (state < 0 || state >= int(m_stateFonts.size()))
        return;
    if (const std::optional<SettingFont> font = m_chooseFont(m_stateFonts[size_t(state)])) {
        m_stateFonts[size_t(state)] = *font;
        showStateFonts();
        edited();
    }
}

} // namespace vantor
