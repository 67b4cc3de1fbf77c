/*
 * Turns a failure thrown in a command step into a shown report. step() catches std::exception and
 * passes its text, the trap's location and the step's label to ErrorReport, which builds the
 * message and hands it to the shell. test() runs its condition through step().
 */
#include "foundation/errortrap.h"

#include "foundation/texts.h"
#include "platform/shell.h"

StepFailure::StepFailure(const QString &description) : std::runtime_error(description.toStdString()) {}

QString StepFailure::description() const
{
    return QString::fromStdString(what());
}

QString ErrorReport::text(const QString &description, const QString &location, int label)
{
    return description + QLatin1String("\r\n") + location + QLatin1String("at line ") +
           QString::number(label) + QLatin1String("\r\r") + Texts::SupportLine;
}

void ErrorReport::show(const QString &description, const QString &location, int label)
{
    m_shell.showMessage(text(description, location, label), Texts::ErrorReportCaption, Shell::Icon::Warning);
}

bool ErrorTrap::step(int label, const std::function<void()> &action)
{
    try {
        action();
        return true;
    } catch (const std::exception &failure) {
        // ShutdownRequested does not derive from std::exception, so it escapes this catch
        // unreported.
        m_report.show(QString::fromStdString(failure.what()), m_location, label);
        return false;
    }
}

bool ErrorTrap::test(int label, const std::function<bool()> &condition)
{
    bool met = true;
    step(label, [&] { met = condition(); });
    return met;
}
