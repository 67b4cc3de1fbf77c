#pragma once

#include <QString>

#include <functional>
#include <stdexcept>
#include <utility>

class Shell;

// A step failed; the description is what the "Application Error" report shows.
class StepFailure : public std::runtime_error
{
public:
    explicit StepFailure(const QString &description);
    QString description() const;
};

// The "Application Error" message box through which every trapped command reports a failed step.
class ErrorReport
{
public:
    explicit ErrorReport(Shell &shell) : m_shell(shell) {}

    // The whole report text: description, the location line with the label, an empty line, the support line.
    static QString text(const QString &description, const QString &location, int label);
    void show(const QString &description, const QString &location, int label);

private:
    Shell &m_shell;
};

// Runs the labelled steps of one command handler. A step that fails shows the report with the handler's
// location text and the step's label, and the handler goes on with its next step. ShutdownRequested is not
// a failure: it passes through, so that closing the window ends the command.
class ErrorTrap
{
public:
    ErrorTrap(ErrorReport &report, QString location) : m_report(report), m_location(std::move(location)) {}

    // Runs one step; true when it completed, false when it failed and was reported.
    bool step(int label, const std::function<void()> &action);
    // A labelled test; a test that fails is reported and counts as met.
    bool test(int label, const std::function<bool()> &condition);

    ErrorReport &report() const { return m_report; }

private:
    ErrorReport &m_report;
    QString m_location;
};
