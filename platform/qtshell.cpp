#include "platform/qtshell.h"

#include "platform/folderdialog.h"
#include "platform/openfilesdialog.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextEdit>
#include <QUrl>

#include <cmath>

namespace {

// Message texts keep their carriage returns; the box shows each one as a line break.
QString displayText(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    return text;
}

// How wide the box's text is at least. A web or e-mail address must not be broken across two lines (the
// box's word wrap would cut a web address after "https://"), so a line that holds one is kept whole. Details,
// mostly full paths, get room for lines of about 70 characters. Both as far as the screen allows: a box
// wider than Qt's limit for the screen would wrap its text anywhere. The width goes to the text's column of
// the box's grid, not to the label itself: a label with a minimum width of its own tells the box it needs no
// more, and the box then neither widens nor wraps it, cutting off every longer line.
void setMinimumTextWidth(QMessageBox &box, const QString &shownText, bool withDetails, const QScreen *screen)
{
    auto *label = box.findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
    auto *grid = qobject_cast<QGridLayout *>(box.layout());
    const int labelIndex = grid && label ? grid->indexOf(label) : -1;
    if (labelIndex < 0 || !screen)
        return;
    static const QRegularExpression address(QStringLiteral("\\S(://|@)\\S"));
    label->ensurePolished();
    const QFontMetricsF metrics(label->font());
    qreal wanted = withDetails ? metrics.averageCharWidth() * 70 : 0;
    for (const QString &line : shownText.split(QLatin1Char('\n'))) {
        if (line.contains(address))
            wanted = std::max(wanted, metrics.horizontalAdvance(line));
    }
    const int screenWidth = screen->availableGeometry().width();
    const int boxLimit = screenWidth <= 1024 ? screenWidth : std::min(screenWidth - 480, 1000);
    const int room = boxLimit - 100; // the box's margins, and its icon
    int row = 0;
    int column = 0;
    int rowSpan = 0;
    int columnSpan = 0;
    grid->getItemPosition(labelIndex, &row, &column, &rowSpan, &columnSpan);
    if (wanted > 0)
        grid->setColumnMinimumWidth(column, std::min(int(std::ceil(wanted)) + 2, room));
}

// Return or Enter clicks a button: in the details of a message box, its OK button.
class EnterClicks : public QObject
{
public:
    EnterClicks(QAbstractButton *button, QObject *parent) : QObject(parent), m_button(button) {}

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter) {
                m_button->click();
                return true;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QAbstractButton *m_button;
};

// Details shown or hidden, Return still closes the box: the OK button takes the focus back from the
// Show/Hide Details button (which would otherwise take Return for itself and fold the details away), and
// Return in the details text clicks OK too. The text can be clicked into, to select and copy from it.
void closeOnReturnWithDetails(QMessageBox &box)
{
    auto *ok = qobject_cast<QPushButton *>(box.button(QMessageBox::Ok));
    auto *detailsText = box.findChild<QTextEdit *>();
    if (!ok || !detailsText)
        return;
    detailsText->setFocusPolicy(Qt::ClickFocus);
    detailsText->installEventFilter(new EnterClicks(ok, detailsText));
    const QList<QPushButton *> buttons = box.findChildren<QPushButton *>();
    for (QPushButton *button : buttons) {
        if (button == ok)
            continue;
        QObject::connect(button, &QPushButton::clicked, ok, [ok] {
            ok->setDefault(true);
            ok->setFocus(Qt::OtherFocusReason);
        });
    }
}

} // namespace

void QtShell::showMessage(const QString &text, const QString &caption, Icon icon, const QString &details)
{
    const QString shownText = displayText(text);
    QMessageBox box(icon == Icon::Warning ? QMessageBox::Warning : QMessageBox::NoIcon,
                    captionOrTitle(caption), shownText, QMessageBox::Ok, m_owner);
    // File names in a message are shown as they are, never taken for markup.
    box.setTextFormat(Qt::PlainText);
    if (!details.isEmpty()) {
        box.setDetailedText(details);
        closeOnReturnWithDetails(box);
    }
    // After the details: adding them rebuilds the box's grid.
    setMinimumTextWidth(box, shownText, !details.isEmpty(),
                        m_owner ? m_owner->screen() : QGuiApplication::primaryScreen());
    box.exec();
}

bool QtShell::askYesNo(const QString &text, const QString &caption)
{
    QMessageBox box(QMessageBox::NoIcon, captionOrTitle(caption), displayText(text),
                    QMessageBox::Yes | QMessageBox::No, m_owner);
    box.setTextFormat(Qt::PlainText);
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
