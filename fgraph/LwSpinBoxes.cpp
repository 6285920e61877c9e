/*
 * Backs the text-keeping spin boxes in four ways. It tests whether a typed text may be a number,
 * and marks a box whose text is refused with a red ground and a tool tip. It holds a refused text
 * against focus-out and Return. It puts a box's range and the reason its text is refused into
 * words. The same range text feeds both the tool tip and the refusal, so both name the same
 * bounds.
 */
#include "fgraph/LwSpinBoxes.h"

#include <QCoreApplication>
#include <QLocale>
#include <QPalette>
#include <QVariant>

#include <cmath>
#include <iomanip>
#include <locale>
#include <sstream>

namespace {

const QColor kRefusedGround(255, 200, 200);

// Uses ten significant digits in the C locale, so a bound reads the same in every locale: 14 gives
// "14" and 0.5 gives "0.5".
std::string NumberText(double value)
{
    std::ostringstream out;
    out.imbue(std::locale::classic());
    out << std::setprecision(10) << value;
    return out.str();
}

// The box's text read as a number in its locale or in the C locale.
bool ReadNumber(const QAbstractSpinBox& box, const QString& text, double& value)
{
    bool ok = false;
    // The box's own locale comes first, so "1,5" is 1.5 where the comma is the decimal sign; the C
    // locale then takes "1.5" there as well.
    value = box.locale().toDouble(text, &ok);
    if (!ok)
        value = QLocale::c().toDouble(text, &ok);
    return ok;
}

std::string Refusal(const QAbstractSpinBox& box, const QString& cleanText, const std::string& name,
                    bool whole, int decimals, double low, double high, const std::string& range)
{
    if (box.hasAcceptableInput())
        return std::string();
    const QString text = cleanText.trimmed();
    if (text.isEmpty())
        return name + " is empty: it must be " + range;
    // With 1 decimal the scale is 10: 2.35 gives 23.5, which is 0.5 from its rounding and so has
    // too many decimals, while 2.3 lands within 1e-6 of 23.
    const double scale = std::pow(10.0, decimals);
    std::string reason;
    double value = 0;
    // The reasons are tried in this order, so a text that is both out of range and fractional is
    // called out of range; the last reason covers a text the box refuses though every test passes.
    if (!ReadNumber(box, text, value) || !std::isfinite(value))
        reason = "is not a number";
    else if (!(value >= low && value <= high))
        reason = "is out of range";
    else if (whole && value != std::trunc(value))
        reason = "is not a whole number";
    else if (!whole && std::fabs(value * scale - std::round(value * scale)) > 1e-6)
        reason = "has more decimals than the box holds";
    else
        reason = "is not a number the box takes";
    return name + " = " + text.toStdString() + " " + reason + ": it must be " + range;
}

}  // namespace

namespace LwSpinBoxDetail {

bool LooksLikeNumber(const QString& text)
{
    // True only for digits mixed with + - . , e E and at least one digit: "1e" and "-3," pass, "-"
    // and "1a" do not.
    bool digit = false;
    for (const QChar c : text.trimmed()) {
        if (c.isDigit())
            digit = true;
        else if (!QString("+-.,eE").contains(c))
            return false;
    }
    return digit;
}

void MarkText(QAbstractSpinBox& box, const std::string& range)
{
    const bool refused = !box.hasAcceptableInput();
    // The last state lives in the rfaRefused property, so the palette and the tip change only when
    // the state flips, not on every paint.
    if (refused == box.property("rfaRefused").toBool())
        return;
    box.setProperty("rfaRefused", refused);
    QPalette palette = box.palette();
    // The usual ground is taken from a default QPalette, not from the box's earlier palette.
    palette.setColor(QPalette::Base, refused ? kRefusedGround : QPalette().color(QPalette::Base));
    box.setPalette(palette);
    box.setToolTip(refused ? QString::fromStdString("Not taken: it must be " + range) : QString());
}

bool KeepRefusedText(QAbstractSpinBox& box, QLineEdit& edit, QEvent* event)
{
    if (box.hasAcceptableInput())
        return false;
    if (event->type() == QEvent::FocusOut) {
        // The line edit still hears of it (its cursor stops), the box does
        // not read the text.
        QCoreApplication::sendEvent(&edit, event);
        // The repaint runs the box's paint handler, which marks the kept text again.
        box.update();
        return true;
    }
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // The event is marked ignored so that Qt may pass Return on to the parent widget, and
            // the box never reads the text.
            event->ignore();
            return true;
        }
    }
    return false;
}

}  // namespace LwSpinBoxDetail

std::string LwBoxRange(const QSpinBox& box)
{
    // For example, bounds 0 and 14 give "a whole number from 0 to 14".
    return "a whole number from " + NumberText(box.minimum()) + " to " + NumberText(box.maximum());
}

std::string LwBoxRange(const QDoubleSpinBox& box)
{
    // One decimal is named in the singular: "with at most 1 decimal"; 2 gives "with at most 2
    // decimals".
    return "a number from " + NumberText(box.minimum()) + " to " + NumberText(box.maximum()) +
           " with at most " + std::to_string(box.decimals()) +
           (box.decimals() == 1 ? " decimal" : " decimals");
}

std::string LwBoxRefusal(const QSpinBox& box, const std::string& name)
{
    // A QSpinBox counts as whole with 0 decimals, and its int bounds widen to double for the range
    // test.
    return Refusal(box, box.cleanText(), name, true, 0, box.minimum(), box.maximum(), LwBoxRange(box));
}

std::string LwBoxRefusal(const QDoubleSpinBox& box, const std::string& name)
{
    return Refusal(box, box.cleanText(), name, false, box.decimals(), box.minimum(), box.maximum(),
                   LwBoxRange(box));
}
