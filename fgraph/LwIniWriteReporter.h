#pragma once
// The report of a program's ini file that cannot be written. GUI thread
// only.

#include <functional>
#include <string>

class QWidget;

// The write of a program's ini file, which may fail on every run (a program
// folder without write access) and must not stop the work that follows:
// each failure goes to Qt's warning output, the first one of this object
// also to the error box, with the addendum after the message. The object is
// the scope of "first": velmora keeps one for the run, halvane one per
// window.
class LwIniWriteReporter
{
public:
    explicit LwIniWriteReporter(std::string addendum = std::string());

    // Runs `write`; an LwError from it is reported as above and goes no
    // further. Returns whether `write` finished.
    bool Write(QWidget* parent, const std::function<void()>& write);

private:
    std::string addendum_;
    bool shown_ = false;
};
