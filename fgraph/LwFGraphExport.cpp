// What the graph hands out: the scene painted on a device, the clipboard
// image, the CSV texts of its items and the PDF page.

#include "core/LwError.h"
#include "fgraph/LwFGraph.h"
#include "fgraph/LwFileNameLocale.h"
#include "fgraph/LwQStringPaths.h"
#include "fgraph/QGraphicsSceneFG.h"

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QGraphicsView>
#include <QImage>
#include <QPainter>
#include <QPrinter>
#include <QTextStream>

#include <locale>
#include <sstream>

// Begins a painter on `device` and throws when there is none or it cannot begin. Any exception
// while painting, a missing scene included, is turned into one LwError, and the painter is ended
// before that throw so the device is not left with an active painter.
void LwFGraphImpl::Render(QPaintDevice* device)
{
    QPainter painter;
    if (!device || !painter.begin(device))
        throw LwError("ERROR: FGraph::Render : QPainter::begin");
    try {
        if (!scene_)
            throw LwError("no scene");
        // Empty source and target rectangles make Qt draw the scene rectangle onto the whole
        // device, keeping its aspect ratio.
        scene_->render(&painter, QRectF(), QRectF(), Qt::KeepAspectRatio);
    } catch (...) {
        painter.end();
        throw LwError("ERROR: FGraph::Render : Print out");
    }
    painter.end();
}

// Paints the scene into a white RGB32 image the size of the view and puts it on the clipboard. It
// does nothing without a view or a scene.
void LwFGraphImpl::CopyToClipboard()
{
    if (!view_ || !scene_)
        return;
    QImage image(view_->width(), view_->height(), QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setTransform(ViewMatrix);
    // The whole image in the painter's scene-pixel coordinates.
    const QRectF target(0, 0, image.width() / ViewMatrix.m11(), image.height() / ViewMatrix.m22());
    // With a view of 800x600 and a scale of 2, the target is 400x300, which ViewMatrix scales back
    // to fill the 800x600 image.
    scene_->render(&painter, target, QRectF(), Qt::KeepAspectRatio);
    painter.end();
    QApplication::clipboard()->setImage(image);
}

// Writes the header lines, then one line per row with the columns separated by format.Separator.
// The classic locale keeps the decimal point a '.' and the default precision gives six significant
// digits. A matrix with no columns gives an empty text.
QString FGraphCsvText(const LwFloatMatrix& m, const LwFGraphCsvFormat& format)
{
    if (m.ColSize <= 0)
        return QString();
    std::ostringstream s;
    s.imbue(std::locale::classic());
    for (const std::string& line : format.Header)
        s << line << format.LineEnd;
    for (int r = 0; r < m.RowSize; ++r) {
        for (int c = 0; c < m.ColSize; ++c) {
            if (c > 0)
                s << format.Separator;
            // Elements are read as (column, row) from ColBegin and RowBegin. With ColBegin 1 and
            // ColSize 2, a row writes m(1, r) and m(2, r).
            s << m(m.ColBegin + c, m.RowBegin + r);
        }
        s << format.LineEnd;
    }
    return QString::fromStdString(s.str());
}

// Writes one CSV file per item, in the order of ItemSet.Items. A single item goes to `path`
// itself. Several items put their index before the extension, so "out.csv" gives "out0.csv" and
// "out1.csv".
void LwFGraphImpl::SaveCsv(const QString& path)
{
    std::vector<QString> texts;
    for (const auto& entry : ItemSet.Items)
        texts.push_back(FGraphCsvText(entry.second.Data));
    if (texts.empty())
        return;

    std::vector<QString> names;
    if (texts.size() == 1) {
        names.push_back(path);
    } else {
        // The file-name character classification is set before the path rules work on the name's
        // bytes.
        SetGlobalLocaleJapanese();
        const QString extension = FileNameExtensionQString(path);
        for (std::size_t i = 0; i < texts.size(); ++i)
            names.push_back(ReplaceExtensionQString(path, QString::number(i) + "." + extension));
    }
    for (std::size_t i = 0; i < texts.size(); ++i) {
        QFile file(names[i]);
        // A file that cannot be opened is skipped. The others are still written, and the caller
        // gets no error.
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            continue;
        QTextStream out(&file);
        out << texts[i];
    }
}

// The PDF page is the view's width and height in points, with no margins and the full page, so the
// scene fills one page of the view's proportions. Render's LwError passes to the caller.
void LwFGraphImpl::SavePdf(const QString& path)
{
    if (!view_ || !scene_)
        return;
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setPageSize(QPageSize(QSizeF(view_->width(), view_->height()), QPageSize::Point, QString(),
                                  QPageSize::ExactMatch));
    printer.setPageMargins(QMarginsF(0, 0, 0, 0));
    printer.setFullPage(true);
    printer.setOutputFileName(path);
    Render(&printer);
}
