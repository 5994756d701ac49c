/*
 * Replaces a window's texts with lang.ini values, using the window's object name as the section.
 * TranslateForm sets the title, then visits every object under the window. translateObject picks a
 * handler by widget type and builds keys from the object name. Most handlers pass the current text
 * as the value to keep when a key is missing. Labels and text edits change only when their key
 * exists.
 */
#include "ui/app/translate_form.h"

#include "base/lang.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QAbstractItemView>
#include <QAction>
#include <QDockWidget>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWidget>

namespace vantor {

namespace {

// The current text is handed to LangString, so a missing key keeps it.
QString text(const QString &section, const QString &key, const QString &current)
{
    return LangString(section, key, current);
}

void translateHeaderItems(const QString &section, const QString &name, QTreeWidget *tree)
{
    QTreeWidgetItem *header = tree->headerItem();
    // Keys carry the column number. For example, a tree named "Groups" gets "Groups_0",
    // "Groups_1", and so on. A null header item stops the loop.
    for (int c = 0; header && c < tree->columnCount(); ++c)
        header->setText(c, text(section, name + u'_' + QString::number(c), header->text(c)));
}

void translateTable(const QString &section, const QString &name, QTableWidget *table)
{
    // Columns that have no header item are skipped.
    for (int c = 0; c < table->columnCount(); ++c)
        if (QTableWidgetItem *item = table->horizontalHeaderItem(c))
            item->setText(text(section, name + u'_' + QString::number(c), item->text()));
}

// Views over an item model: the model gives the column titles.
void translateModelHeader(const QString &section, const QString &name, QAbstractItemView *view)
{
    QAbstractItemModel *model = view->model();
    for (int c = 0; model && c < model->columnCount(); ++c) {
        const QString current = model->headerData(c, Qt::Horizontal).toString();
        const QString wanted = text(section, name + u'_' + QString::number(c), current);
        // Header data is written only when the text differs, so an untranslated model is left
        // untouched.
        if (wanted != current)
            model->setHeaderData(c, Qt::Horizontal, wanted);
    }
}

void translateObject(const QString &section, QObject *obj)
{
    const QString name = obj->objectName();
    // Objects without a name, such as layouts and unnamed inner children, have no key and are left
    // alone.
    if (name.isEmpty())
        return;
    // The order of the casts matters. QTreeWidget and QTableWidget are also QAbstractItemViews, so
    // they are tested before the general view. QRadioButton is a QAbstractButton.
    if (auto *action = qobject_cast<QAction *>(obj)) {
        action->setText(text(section, name, action->text()));
        action->setToolTip(text(section, name + QStringLiteral("_Hint"), action->toolTip()));
    } else if (auto *group = qobject_cast<QGroupBox *>(obj)) {
        group->setTitle(text(section, name, group->title()));
        if (group->property("radioGroup").toBool()) {
            // Only direct children are numbered, from 0 upward in the order found, so nested radio
            // buttons get no item key.
            const auto buttons = group->findChildren<QRadioButton *>(QString(), Qt::FindDirectChildrenOnly);
            for (int i = 0; i < buttons.size(); ++i)
                buttons[i]->setText(text(section, name + u'_' + QString::number(i), buttons[i]->text()));
        }
    } else if (auto *button = qobject_cast<QAbstractButton *>(obj)) {
        // A radio button inside a radio group was already given its item text by the group, so it
        // is skipped.
        if (button->parent() && button->parent()->property("radioGroup").toBool())
            return; // its text is an item of the radio group
        button->setText(text(section, name, button->text()));
        button->setToolTip(text(section, name + QStringLiteral("_Hint"), button->toolTip()));
    } else if (auto *label = qobject_cast<QLabel *>(obj)) {
        // Labels and text edits use LangValue instead, so they change only when the key exists.
        // Their escaped line breaks are turned into real ones.
        if (const auto v = LangValue(section, name))
            label->setText(UnescapeLangText(*v));
    } else if (auto *memo = qobject_cast<QPlainTextEdit *>(obj)) {
        if (const auto v = LangValue(section, name))
            memo->setPlainText(UnescapeLangText(*v));
    } else if (auto *rich = qobject_cast<QTextEdit *>(obj)) {
        // The value goes in as plain text, so any formatting in the rich editor is replaced.
        if (const auto v = LangValue(section, name))
            rich->setPlainText(UnescapeLangText(*v));
    } else if (auto *menu = qobject_cast<QMenu *>(obj)) {
        menu->setTitle(text(section, name, menu->title()));
    } else if (auto *tree = qobject_cast<QTreeWidget *>(obj)) {
        translateHeaderItems(section, name, tree);
    } else if (auto *table = qobject_cast<QTableWidget *>(obj)) {
        translateTable(section, name, table);
    } else if (auto *view = qobject_cast<QAbstractItemView *>(obj)) {
        translateModelHeader(section, name, view);
    } else if (auto *dock = qobject_cast<QDockWidget *>(obj)) {
        dock->setWindowTitle(text(section, name, dock->windowTitle()));
    }
}

} // namespace

void TranslateForm(QWidget *window)
{
    if (!window)
        return;
    const QString section = window->objectName();
    // The title's key is always "FormCaption", whatever the window is called.
    window->setWindowTitle(text(section, QStringLiteral("FormCaption"), window->windowTitle()));
    // Every object the window owns, in creation order. Setting a text may
    // replace a widget's internal children, so hold guarded pointers.
    QList<QPointer<QObject>> children;
    // findChildren searches the whole tree of descendants, so nested widgets and actions all share
    // the window's section.
    for (QObject *child : window->findChildren<QObject *>())
        children << child;
    for (const QPointer<QObject> &child : children)
        if (child)
            translateObject(section, child);
}

} // namespace vantor
