/*
 * A graphics scene that hands its mouse input and a four-entry context menu (auto scale, clipboard
 * copy, CSV export, PDF export) to an owning LwFGraphImpl. Every call into the owner goes through
 * Reported, which passes it to RunShowingErrors together with the owner's view. Mouse positions
 * reach the owner as integer scene coordinates. Only a release is followed by a redraw, and a
 * double click runs the same auto-scale step as the menu entry.
 */
#include "fgraph/QGraphicsSceneFG.h"

#include "fgraph/LwFGraph.h"
#include "fgraph/LwFileDialogs.h"
#include "fgraph/LwSlotFrame.h"

#include <QAction>
#include <QGraphicsSceneContextMenuEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsView>

namespace {

// Scene position truncated toward zero, as the mouse operation counts pixels.
int TruncX(const QGraphicsSceneMouseEvent* e)
{
    // The cast truncates toward zero rather than flooring, so x = -0.7 gives 0 and x = 3.9 gives
    // 3.
    return static_cast<int>(e->scenePos().x());
}
int TruncY(const QGraphicsSceneMouseEvent* e)
{
    return static_cast<int>(e->scenePos().y());
}

}  // namespace

QGraphicsSceneFG::QGraphicsSceneFG(LwFGraphImpl* owner) : owner_(owner)
{
    // QMenu::addAction makes menu_ the owner of each action, so the pointers are kept only long
    // enough to connect their triggered signals.
    QAction* autoScaleAction = menu_.addAction("Auto scale (double click)");
    QAction* copyAction = menu_.addAction("Copy Clipboard");
    QAction* csvAction = menu_.addAction("Save wave as CSV");
    QAction* pdfAction = menu_.addAction("Save image as PDF");
    connect(copyAction, &QAction::triggered, this, &QGraphicsSceneFG::copyClipboard);
    connect(csvAction, &QAction::triggered, this, &QGraphicsSceneFG::saveAsCSV);
    connect(pdfAction, &QAction::triggered, this, &QGraphicsSceneFG::saveAsPDF);
    connect(autoScaleAction, &QAction::triggered, this, &QGraphicsSceneFG::autoScale);
}

void QGraphicsSceneFG::Reported(const std::function<void()>& action)
{
    RunShowingErrors(owner_->View(), action);
}

void QGraphicsSceneFG::copyClipboard()
{
    Reported([this] { owner_->CopyToClipboard(); });
}

void QGraphicsSceneFG::saveAsCSV()
{
    Reported([this] {
        const QString path =
            SelectSaveFileNameQString(owner_->View(), "Save wave as CSV", "csv(*.csv)", "default.csv");
        if (!path.isEmpty())
            owner_->SaveCsv(path);
    });
}

void QGraphicsSceneFG::saveAsPDF()
{
    Reported([this] {
        const std::string path =
            SelectSaveFileName(owner_->View(), "Save image as PDF", "pdf(*.pdf)", "default.pdf");
        if (!path.empty())
            owner_->SavePdf(QString::fromStdString(path));
    });
}

void QGraphicsSceneFG::autoScale()
{
    Reported([this] {
        // Auto scale is switched on only when the owner holds no image, but the view size and
        // redraw below happen in either case.
        if (!owner_->HasImage())
            owner_->SetAutoScale();
        // Without a view, nothing is resized or redrawn.
        if (QGraphicsView* view = owner_->View()) {
            owner_->SetView(view);  // the scene follows the view's current size
            owner_->Redraw();
        }
    });
}

void QGraphicsSceneFG::contextMenuEvent(QGraphicsSceneContextMenuEvent* event)
{
    // exec blocks until the menu closes, and a chosen entry runs its slot through the connections
    // made in the constructor.
    menu_.exec(event->screenPos());
    event->accept();
}

void QGraphicsSceneFG::mousePressEvent(QGraphicsSceneMouseEvent* event)
{
    Reported([this, event] { owner_->MousePress(TruncX(event), TruncY(event)); });
    event->accept();
}

void QGraphicsSceneFG::mouseMoveEvent(QGraphicsSceneMouseEvent* event)
{
    Reported([this, event] { owner_->MouseMove(TruncX(event), TruncY(event)); });
    event->accept();
}

void QGraphicsSceneFG::mouseReleaseEvent(QGraphicsSceneMouseEvent* event)
{
    Reported([this, event] {
        owner_->MouseRelease(TruncX(event), TruncY(event));
        // Press and move leave redrawing to the owner, while the release redraws once the drag is
        // finished.
        owner_->Redraw();
    });
    event->accept();
}

void QGraphicsSceneFG::mouseDoubleClickEvent(QGraphicsSceneMouseEvent* event)
{
    autoScale();
    event->accept();
}
