/*
 * Checks TranslateForm against a form built in code. Without a lang.ini in the program folder
 * every text stays as designed. With one, the keys in the section named after the window's object
 * name replace the texts. The second test pins the key rules: FormCaption for the title, the
 * object name for a widget or action's text, a _Hint suffix for its tooltip, and a _N suffix for
 * the Nth radio button or tree header column. It also expects escaped line breaks to be unescaped,
 * key case to be ignored and other sections to be left alone.
 */
#include "test_support.h"
#include "ui/app/translate_form.h"

#include <QAction>
#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>

using namespace vantor;

namespace {

// The window is held by value and every widget is parented to it, so Qt deletes them with the
// window. The raw pointers only give the tests access.
struct Form {
    QWidget window;
    QPushButton *ok;
    QCheckBox *check;
    QLabel *label;
    QPlainTextEdit *memo;
    QGroupBox *radios;
    QRadioButton *r[3];
    QTreeWidget *tree;
    QAction *action;

    Form()
    {
        // This object name is the section looked up in lang.ini.
        window.setObjectName(QStringLiteral("Options"));
        window.setWindowTitle(QStringLiteral("Designed title"));
        auto *layout = new QVBoxLayout(&window);
        ok = new QPushButton(QStringLiteral("OK"), &window);
        ok->setObjectName(QStringLiteral("OKButton"));
        ok->setToolTip(QStringLiteral("designed hint"));
        check = new QCheckBox(QStringLiteral("Check"), &window);
        check->setObjectName(QStringLiteral("CheckBox1"));
        label = new QLabel(QStringLiteral("Label"), &window);
        label->setObjectName(QStringLiteral("Label1"));
        memo = new QPlainTextEdit(QStringLiteral("memo"), &window);
        memo->setObjectName(QStringLiteral("Memo1"));
        radios = new QGroupBox(QStringLiteral("Radios"), &window);
        radios->setObjectName(QStringLiteral("RadioGroup1"));
        // Marks the group box as a radio group. The test expects RadioGroup1_0 to _2 to set r[0]
        // to r[2].
        radios->setProperty("radioGroup", true);
        auto *rl = new QVBoxLayout(radios);
        for (int i = 0; i < 3; ++i) {
            r[i] = new QRadioButton(QStringLiteral("item %1").arg(i), radios);
            r[i]->setObjectName(QStringLiteral("Radio%1").arg(i));
            rl->addWidget(r[i]);
        }
        tree = new QTreeWidget(&window);
        tree->setObjectName(QStringLiteral("MessageTree"));
        tree->setHeaderLabels({QStringLiteral("Subject"), QStringLiteral("From")});
        // The action is not in the layout but is a child of the window, and it is still expected
        // to be translated by its object name.
        action = new QAction(QStringLiteral("Exit"), &window);
        action->setObjectName(QStringLiteral("ExitAction"));
        for (QWidget *w : std::initializer_list<QWidget *>{ok, check, label, memo, radios, tree})
            layout->addWidget(w);
    }
};

} // namespace

TEST(TranslateForm, WithoutLangFileEverythingStaysAsDesigned)
{
    // The temporary root has no lang.ini written to it, so nothing may change.
    test::TempRoot root;
    Form f;
    TranslateForm(&f.window);
    EXPECT_EQ(f.window.windowTitle(), u"Designed title");
    EXPECT_EQ(f.ok->text(), u"OK");
    EXPECT_EQ(f.ok->toolTip(), u"designed hint");
    EXPECT_EQ(f.r[2]->text(), u"item 2");
    EXPECT_EQ(f.tree->headerItem()->text(1), u"From");
}

TEST(TranslateForm, KeysOfTheWindowSectionReplaceTexts)
{
    test::TempRoot root;
    // The [Main] section repeats OKButton to show that only the window's own section is read.
    root.writeProgramFile(QStringLiteral("lang.ini"),
                          "[Options]\n"
                          "FormCaption=Optionen\n"
                          "OKButton=Gut\nOKButton_Hint=Speichern\n"
                          "checkbox1=Pruefen\n"
                          "Label1=erste\\nzweite\n"
                          "Memo1=a\\r\\nb\n"
                          "RadioGroup1=Auswahl\nRadioGroup1_0=null\nRadioGroup1_1=eins\nRadioGroup1_2=zwei\n"
                          "MessageTree_0=Betreff\n"
                          "ExitAction=Beenden\nExitAction_Hint=Programm beenden\n"
                          "[Main]\nOKButton=wrong section\n");
    Form f;
    TranslateForm(&f.window);
    EXPECT_EQ(f.window.windowTitle(), u"Optionen");
    EXPECT_EQ(f.ok->text(), u"Gut");
    EXPECT_EQ(f.ok->toolTip(), u"Speichern");
    // The file spells the key checkbox1 while the object is CheckBox1, so matching ignores case.
    EXPECT_EQ(f.check->text(), u"Pruefen");
    EXPECT_EQ(f.label->text(), u"erste\nzweite");
    // The key holds the escapes \r\n, and the plain text must contain a single line break.
    EXPECT_EQ(f.memo->toPlainText(), u"a\nb"); // CR LF shows as one line break
    EXPECT_EQ(f.radios->title(), u"Auswahl");
    EXPECT_EQ(f.r[0]->text(), u"null");
    EXPECT_EQ(f.r[2]->text(), u"zwei");
    EXPECT_EQ(f.tree->headerItem()->text(0), u"Betreff");
    EXPECT_EQ(f.tree->headerItem()->text(1), u"From"); // no key: as designed
    EXPECT_EQ(f.action->text(), u"Beenden");
    EXPECT_EQ(f.action->toolTip(), u"Programm beenden");
}
