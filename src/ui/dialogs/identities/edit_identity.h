#pragma once

#include <QDialog>
#include <functional>

class QCheckBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace vantor {

class TCommands;
class TIdentity;
struct TIdentityValues;

// One identity: names, address and signature (typed, or read from a file).
// OK checks the three names and saves; a new identity is made only then.
class TEditIdentity : public QDialog {
    Q_OBJECT
public:
    // identity null: a new one.
    TEditIdentity(TCommands &commands, TIdentity *identity, QWidget *parent = nullptr);

    void SetInform(std::function<void(const QString &)> inform) { m_inform = std::move(inform); }
    // The file chosen by "..." (tests answer here); empty: none.
    void SetChooseFile(std::function<QString()> choose) { m_chooseFile = std::move(choose); }

    TIdentity *Identity() const { return m_identity; }
    TIdentityValues Values() const;
    void accept() override;

private:
    void fileBoxChanged();

    TCommands &m_commands;
    TIdentity *m_identity;
    std::function<void(const QString &)> m_inform;
    std::function<QString()> m_chooseFile;
    QLineEdit *m_name;
    QLineEdit *m_email;
    QLineEdit *m_displayName;
    QPlainTextEdit *m_text;
    QCheckBox *m_fromFile;
    QLineEdit *m_filename;
    QPushButton *m_browse;
};

} // namespace vantor
