/*
 * Runs an ini-file write and turns an LwError from it into a warning. The first failure of each
 * object is also shown in an error box.
 */
#include "fgraph/LwIniWriteReporter.h"

#include "core/LwError.h"
#include "fgraph/LwMessageBoxes.h"

#include <QDebug>
#include <QString>

#include <utility>

LwIniWriteReporter::LwIniWriteReporter(std::string addendum) : addendum_(std::move(addendum)) {}

bool LwIniWriteReporter::Write(QWidget* parent, const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const LwError& e) {
        qWarning().noquote() << QString::fromStdString(e.Message());
        // Once shown_ is true, later failures of this object reach only the warning output. Other
        // exception types are not caught.
        if (!shown_) {
            shown_ = true;
            ShowErrorBox(e.Message() + addendum_, parent);
        }
    }
    return false;
}
