#include "platform/qtshell.h"

#include "platform/folderdialog.h"
#include "platform/openfilesdialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QUrl>

namespace {

// Message texts keep their carriage returns; the box shows each one as a line break.
QString displayText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

} // namespace

void QtShell::showMessage(const QString &text, const QString &caption, Icon icon, const QString &details)
{
    QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    captionOrTitle(caption), displayText(text), QMessageBox::Ok, m_owner);
    if (!details.isEmpty())
        box.setDetailedText(details);
    box.exec();
}

bool QtShell::askYesNo(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::NoIcon, captionOrTitle(caption), displayText(text),
                    QMessageBox::Yes | QMessageBox::No, m_owner);
    return box.exec() == QMessageBox::Yes;
}

QString QtShell::inputText(const QString &prompt, const QString &caption, const QString &defaultText)
{
    bool ok = false;
    const QString answer = QInputDialog::getText(m_owner, captionOrTitle(caption), displayText(prompt),
                                                 QLineEdit::Normal, defaultText, &ok);
    return ok ? answer : QString();
}

QStringList QtShell::openFileNames(const QString &title, const QString &filterName,
                                   const QStringList &patterns)
{
    QFileDialog dialog(m_owner, title);
    setUpOpenFilesDialog(dialog, filterName, patterns);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    // Qt names files with "/" everywhere; the list and the path helpers use the platform's separator.
    QStringList files = dialog.selectedFiles();
    for (QString &file : files)
        file = QDir::toNativeSeparators(file);
    return files;
}

QString QtShell::chooseFolder(const QString &title, const QString &initialFolder)
{
    QFileDialog dialog(m_owner, title);
    setUpFolderDialog(dialog, initialFolder);
    if (dialog.exec() != QDialog::Accepted)
        return {};
    return QDir::toNativeSeparators(dialog.selectedFiles().value(0));
}

void QtShell::openFolder(const QString &path)
{
    QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

void QtShell::openUrl(const QString &url)
{
    QDesktopServices::openUrl(QUrl(url));
}
