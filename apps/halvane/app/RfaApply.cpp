// "New Image (Apply checked operations)" on one image or on every image of a
// series.
#include "core/LwCancelled.h"
#include "core/LwError.h"
#include "core/TextUtilities.h"
#include "fgraph/LwQStringConversion.h"
#include "plugin/LwCmdPackUnpack.h"
#include "plugin/LwPluginFuncZyvra.h"
#include "plugin/LwViewerRefusal.h"
#include "apps/halvane/app/RfaFocusedWindow.h"
#include "apps/halvane/app/RfaOperations.h"
#include "apps/halvane/app/RfaParametersForm.h"
#include "apps/halvane/app/RfaProgressDialog.h"
#include "apps/halvane/app/RfaViewerSteps.h"
#include "apps/halvane/engine/LwProcessLog.h"
#include "apps/halvane/engine/RfaParameters.h"
#include "apps/resultsend/LwResultWindow.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QThread>

#include <algorithm>
#include <functional>
#include <optional>
#include <set>

namespace {

// One request of `command` on `window` with the series index `index`, `more`
// packing further arguments after it.
void IndexRequest(LwPluginFuncZyvra& client, std::int32_t command, std::int32_t window, std::int32_t index,
                  const std::function<void(LwCmdPackUnpack&)>& more = nullptr,
                  const std::function<void(LwCmdPackUnpack&)>& results = nullptr)
{
    client.Call(
        command, &window,
        [&](LwCmdPackUnpack& r) {
            r.PackUnpackIndex(index);
            if (more)
                more(r);
        },
        results);
}

// One image from window `source` (non-finite pixels as 0) through
// RfaParameters::ApplyChecked, with the source's keys and one more log,
// computed and kept, not yet sent: a cancelled fit (LwCancelled) leaves
// the viewer untouched.
struct RfaCheckedImage
{
    RfaCheckedImage(const RfaParameters& record, LwPluginFuncZyvra& client, std::int32_t source,
                    const RfaProgress& progress)
        : input(client, source), output(client, source, record.Version_, input.infinitePixels)
    {
        record.ApplyChecked(input.image, output.Log(), progress);
        log = output.CloseLog();
    }

    RfaSourceImage input;  // the result once the steps have run
    RfaStepOutput output;
    std::string log;
    const LwFloatMatrix& image = input.image;
};

// "Image <i + 1> of <n> of the series", with the image's file once it is
// known (`named`).
std::string SeriesImageName(std::int32_t i, std::int32_t n, const std::string& file, bool named)
{
    std::string text = "Image " + std::to_string(i + 1) + " of " + std::to_string(n) + " of the series";
    if (named)
        text += file.empty() ? " (no file name)" : " (" + file + ")";
    return text;
}

// What a series stopped at image `stopped` (0-based) has saved with the
// index file `index`.
std::string SavedImagesText(std::int32_t stopped, const std::string& index)
{
    if (stopped == 0)
        return "No image is saved with " + index;
    const std::string images =
        stopped == 1 ? "Image 1 is" : "Images 1 to " + std::to_string(stopped) + " are";
    return images + " saved with " + index;
}

// How far the save of the entry sent last and the renewal of the series'
// index went: the save not yet asked for, the save asked for, the save
// answered, the renewal asked for, the renewal refused.
enum class SeriesRenewal { NotAsked, SaveAsked, Saved, Asked, Refused };

// The mode of the output series window, and its name in the words.
const char* const kOutputSeriesMode = "image";
const char* const kOutputSeriesName = "output series window";

// What a series whose entry `i` was not sent whole has saved, and what the
// tries of that entry left in the output series window (`mark`; made for
// the entry and left empty, its mark 1 refused or never sent), or else
// `late`: the window the viewer made, or may make, late for the request
// that went unanswered (LwLateSeriesWindowText). With `renewal` Asked the
// entry was saved as `base` and only the renewal of the index went
// unanswered: the index lists it once the viewer carries the renewal out;
// with Refused the viewer refused the renewal, and the index does not list it.
// With Saved the renewal never went out: the entry is saved, not listed.
// With `outOfStep` the viewer's replies were out of step once the save was
// asked for: whether the entry is saved is not known, and with the renewal
// asked for, whether it is listed is not known either.
std::string UnsavedEntryText(std::int32_t i, std::int32_t n, const std::string& file, bool named,
                             const std::string& index, const std::string& base, SeriesRenewal renewal,
                             bool outOfStep, const LwResultMark& mark, const std::string& late)
{
    std::string text;
    const bool renewAsked = renewal == SeriesRenewal::Asked;
    const std::string before = i == 1 ? "image 1" : "images 1 to " + std::to_string(i);
    const std::string listed = i == 0 ? "no image before it" : before;
    const bool saveAsked = renewal == SeriesRenewal::SaveAsked || renewal == SeriesRenewal::Saved;
    if (saveAsked && outOfStep) {
        text = SeriesImageName(i, n, file, named) + " was sent to be saved as " + base +
               ", but the image viewer's replies were out of step with the requests: whether it is saved "
               "is not known; " +
               index + (i == 0 ? " lists no image" : " lists " + before + ", not this image") +
               "; the ones after it are not saved.";
    } else if (renewal == SeriesRenewal::Saved) {
        text = SeriesImageName(i, n, file, named) + " is saved as " + base + ", but the renewal of " + index +
               " did not go out to the image viewer: the index lists " + listed +
               ", not this image; the ones after it are not saved.";
    } else if (renewal == SeriesRenewal::SaveAsked || renewal == SeriesRenewal::NotAsked) {
        text = LwNotSentWholeText(SeriesImageName(i, n, file, named)) + ".\n" + SavedImagesText(i, index) +
               "; the index does not list this image or the ones after it.";
    } else if (outOfStep) {
        text = SeriesImageName(i, n, file, named) + " was sent to be saved as " + base +
               ", but the image viewer's replies were out of step with the requests: whether it is saved "
               "and whether " +
               index + " lists it is not known; the index lists " + listed +
               " for certain; the ones after it are not saved.";
    } else {
        text = SeriesImageName(i, n, file, named) + " is saved as " + base +
               (renewAsked
                    ? ", but the image viewer did not answer the renewal of " + index + ": the index lists " +
                          listed + ", and this image once the image viewer renews it"
                    : ", but the image viewer refused the renewal of " + index + ": the index lists " +
                          listed + ", not this image") +
               "; the ones after it are not saved.";
    }
    const std::string held = LwEntryHeldText(mark, kOutputSeriesName, i, renewAsked);
    const std::string empty = LwMarkEmptyText(mark);
    std::string left = !held.empty() ? held : !empty.empty() ? empty : late;
    // A window an earlier try made while the replies were out of step stays
    // empty beside the entry a later try left in part.
    const std::string inDoubt = held.empty() ? std::string() : LwMarkInDoubtText(mark);
    if (!inDoubt.empty())
        left += "\n" + inDoubt;
    if (!left.empty())
        text += "\n" + left;
    // An entry an earlier try marked 1 and no try marked since.
    const std::string earlier = LwWithEarlierTries(mark, std::string(), i);
    if (!earlier.empty())
        text += "\n" + LwLeftSentence(earlier);
    return text;
}

// Folder paths compared as the file system names them.
QString CleanFolder(const QString& folder)
{
    const QFileInfo info(folder);
    const QString canonical = info.canonicalFilePath();
    return canonical.isEmpty() ? QDir::cleanPath(info.absoluteFilePath()) : canonical;
}

// The file name of the series window `source`'s current image. One request.
std::string CurrentFileName(LwPluginFuncZyvra& client, std::int32_t source)
{
    std::string name;
    client.Call(LwCmdPackUnpack::CmdGetFileName, &source, nullptr,
                [&](LwCmdPackUnpack& r) { r.PutFilenameUtf8(name); });
    return name;
}

// Image `i` of the series window `source` loaded as its current image: the
// load asked for, then polled every 100 ms (at most 1000 times) until it is
// done or the progress is stopped. Returns false when stopped; `isSuccess`
// tells whether the load succeeded. LwError "Canceled." when the client's
// wait was cancelled.
bool LoadSeriesImage(LwPluginFuncZyvra& client, std::int32_t source, std::int32_t i,
                     const QProgressDialog& progress, bool& isSuccess)
{
    IndexRequest(client, LwCmdPackUnpack::CmdSeriesImageIndexSetWithLoadImage, source, i);
    bool isLoaded = false;
    isSuccess = false;
    for (int round = 0; round < 1000; ++round) {
        if (client.IsCancel())
            throw LwError("Canceled.");
        if (isLoaded || RfaIsStopped(progress))
            break;
        QThread::msleep(100);
        QCoreApplication::processEvents();
        client.GetIsLoaded(isLoaded, isSuccess);
    }
    return !RfaIsStopped(progress);
}

// The per-index keys of one series entry, read from the source series and
// written to the output series. Two requests each way.
struct SeriesIndexKeys
{
    LwInfoValueMap number;
    LwInfoStringMap text;

    void Read(LwPluginFuncZyvra& client, std::int32_t window, std::int32_t i)
    {
        IndexRequest(
            client, LwCmdPackUnpack::CmdSeriesIndexKeyDoubleGet, window, i, nullptr,
            [&](LwCmdPackUnpack& r) { r.Packer().PackUnpackDoubleMap("SeriesIndexKeyDouble", number); });
        IndexRequest(
            client, LwCmdPackUnpack::CmdSeriesIndexKeyStringGet, window, i, nullptr,
            [&](LwCmdPackUnpack& r) { r.Packer().PackUnpackStringMap("SeriesIndexKeyString", text); });
    }
    void Write(LwPluginFuncZyvra& client, std::int32_t window, std::int32_t i)
    {
        client.SeriesIndexKeyDoubleSet(window, i, number);
        IndexRequest(client, LwCmdPackUnpack::CmdSeriesIndexKeyStringSet, window, i, [&](LwCmdPackUnpack& r) {
            r.Packer().PackUnpackStringMap("SeriesIndexKeyString", text);
        });
    }
};

// The names of a series' output files, checked so that no source image and
// no earlier output is overwritten: an output folder that is an image's own
// folder, an image without a file name, and a file name an earlier image
// had are refused.
class SeriesOutputNames
{
public:
    explicit SeriesOutputNames(const QString& index) : folder_(CleanFolder(QFileInfo(index).absolutePath()))
    {}

    // LwError when the image file `name` lies in the output folder.
    void RefuseSourceFolder(const std::string& name) const
    {
        const QString sourceFolder = StdStringToQString(GetDirectoryPart(name));
        if (!sourceFolder.isEmpty() && CleanFolder(sourceFolder) == folder_)
            throw LwError("The output folder is the folder of the source images: " +
                          QStringToStdString(folder_));
    }
    // The output file name of the image file `name`, taken; LwError as above.
    std::string Take(const std::string& name)
    {
        std::string base = GetFileName(name);
        if (base.empty())
            throw LwError("The image has no file name");
        if (!bases_.insert(base).second)
            throw LwError("Two images of the series have the file name " + base);
        RefuseSourceFolder(name);
        return base;
    }

private:
    QString folder_;
    std::set<std::string> bases_;
};

// Entry `i` of the output series: the series window (made with the first
// entry, held in `destination`), the image with its keys and the per-index
// keys. False, with nothing sent, when the output series window was lost
// after the first entry (closed, or the viewer restarted); before it the
// window is simply made again, and one the user closed is no longer named
// (LwResultWindow).
bool SendSeriesEntry(LwPluginFuncZyvra& client, LwViewerWindow& destination, const std::string& index,
                     std::int32_t i, RfaStepOutput& output, const LwFloatMatrix& image, SeriesIndexKeys& keys)
{
    std::int32_t window = destination.Id();
    if (i > 0 && window >= 0) {
        if (!destination.IsUsable(client))
            return false;
    } else {
        // Named as made and left empty until its first mark is taken.
        window = LwResultWindow(client, output.Mark(), destination,
                                [&] { return client.SeriesNewWindow(index, kOutputSeriesMode); });
    }
    client.SeriesImageIndexSet(window, i);
    output.Send(window, image);
    keys.Write(client, window, i);
    return true;
}

// `request`, which `renewal` counts as `asked` once it went out to the
// viewer, whatever became of its answer.
void AskSeriesStep(LwPluginFuncZyvra& client, SeriesRenewal& renewal, SeriesRenewal asked,
                   const std::function<void()>& request)
{
    try {
        request();
    } catch (const LwError&) {
        if (client.WasRequestWritten())
            renewal = asked;
        throw;
    }
    renewal = asked;
}

// The entry, once marked whole (so that the file never holds the mark of a
// part), saved as `base` and the index file renewed. `renewal` is SaveAsked
// once the save went out, Saved once it is answered, Asked once the renewal
// went out, Refused when the viewer refuses the renewal.
void SaveSeriesEntry(LwPluginFuncZyvra& client, std::int32_t window, std::int32_t i, const std::string& base,
                     SeriesRenewal& renewal)
{
    AskSeriesStep(client, renewal, SeriesRenewal::SaveAsked,
                  [&] { client.SeriesImageSave(window, i, base); });
    renewal = SeriesRenewal::Saved;
    try {
        AskSeriesStep(client, renewal, SeriesRenewal::Asked,
                      [&] { client.Call(LwCmdPackUnpack::CmdSeriesSaveRenew, &window, nullptr, nullptr); });
    } catch (const LwViewerRefusal&) {
        renewal = SeriesRenewal::Refused;
        throw;
    }
}

// The steps of one image of a series that every image shares: the source
// series window, read only while the viewer has it on the connection the
// series started on (under its id, a restarted viewer may hold a user's
// series); the output series window, made with the first entry's send, once
// the first image has gone through the steps, so that parameters that do
// not suit the images are refused before it and leave no empty series
// behind; the output names; and the one measure of the progress bar, which
// runs over the whole series, kStepsPerImage steps per image, moved within
// an image by its fit.
class SeriesRun
{
public:
    static constexpr int kStepsPerImage = 1000;

    SeriesRun(const RfaParameters& record, LwPluginFuncZyvra& client, std::int32_t source, std::int32_t n,
              const QString& indexPath, QProgressDialog& progress)
        : record_(record), client_(client), source_(source), n_(n), index_(QStringToStdString(indexPath)),
          names_(indexPath), progress_(progress)
    {
        sourceWindow_.Hold(client, source);
    }

    // Image `i` through the steps and sent as entry `i` of the output series;
    // `name` and `named` are the image's file once it is known. False when
    // the series stops quietly: Cancel during the load or the fit.
    bool Entry(std::int32_t i, std::string& name, bool& named)
    {
        if (i > 0 && !sourceWindow_.IsUsable(client_))
            throw LwError("The image viewer no longer has the source series window (was it closed, or "
                          "the viewer restarted?).");
        bool isSuccess = false;
        if (!LoadSeriesImage(client_, source_, i, progress_, isSuccess))
            return false;
        name = CurrentFileName(client_, source_);
        named = true;
        if (!isSuccess)
            throw LwError("File cannot be loaded.");
        SeriesIndexKeys keys;
        keys.Read(client_, source_, i);
        const std::string base = names_.Take(name);

        client_.UpdateAll();
        std::optional<RfaCheckedImage> result;
        try {
            result.emplace(record_, client_, source_, FitProgress(i));
        } catch (const LwCancelled&) {
            return false;
        }
        // The per-index keys carry the log too, so that it survives
        // whichever of the two key sets the saved series keeps.
        keys.text["log"].push_back(result->log);
        Send(i, name, named, *result, keys, base);
        return true;
    }

private:
    // The fit moves the bar within the image's share; Cancel stops the
    // series as between images.
    RfaProgress FitProgress(std::int32_t i)
    {
        return [this, i](int done, int total) {
            const int share = total > 0
                                  ? static_cast<int>(static_cast<long long>(kStepsPerImage) * done / total)
                                  : kStepsPerImage;
            progress_.setValue(i * kStepsPerImage + std::min(share, kStepsPerImage - 1));
            return RfaKeepProgressAlive(progress_);
        };
    }

    // The entry is saved whole or not at all, and offered again when a send
    // fails; Discard stops the series. A viewer that lost the output series
    // window ends the series with a word on what was saved.
    void Send(std::int32_t i, const std::string& name, bool named, RfaCheckedImage& result,
              SeriesIndexKeys& keys, const std::string& base)
    {
        bool outputLost = false;
        SeriesRenewal renewal = SeriesRenewal::NotAsked;
        RfaSendWhole(
            client_,
            [&] {
                renewal = SeriesRenewal::NotAsked;
                outputLost =
                    !SendSeriesEntry(client_, destination_, index_, i, result.output, result.image, keys);
            },
            StdStringToQString(SeriesImageName(i, n_, name, named)) +
                " is computed and kept. Send it to the image viewer again?",
            &result.output,
            [&] {
                return UnsavedEntryText(
                    i, n_, name, named, index_, base, renewal, client_.WasOutOfStepInSend(),
                    result.output.Mark(),
                    LwLateSeriesWindowText(client_, kOutputSeriesName, index_, kOutputSeriesMode));
            },
            [&] {
                if (!outputLost)
                    SaveSeriesEntry(client_, destination_.Id(), i, base, renewal);
            });
        if (outputLost)
            throw LwError("The image viewer no longer has the output series window (was it "
                          "closed, or the viewer restarted?).");
    }

    const RfaParameters& record_;
    LwPluginFuncZyvra& client_;
    const std::int32_t source_;
    const std::int32_t n_;
    const std::string index_;
    SeriesOutputNames names_;
    QProgressDialog& progress_;
    LwViewerWindow destination_{LwViewerWindow::Kind::Series};
    LwViewerWindow sourceWindow_{LwViewerWindow::Kind::Series};
};

}  // namespace

void ApplyCheckedNewImage(const RfaParameters& record, QWidget* parent, LwPluginFuncZyvra& client)
{
    const std::int32_t id = FocusedImageWindow(client);
    if (client.GetIsModeSeries(id)) {
        QMessageBox box(QMessageBox::NoIcon, "Information", "Process All images?",
                        QMessageBox::Yes | QMessageBox::No, parent);
        box.setWindowModality(Qt::WindowModal);
        if (box.exec() == QMessageBox::Yes) {
            ProcessSeries(record, parent, client, id);
            return;
        }
    }
    RfaOperationProgress progress("New Image (Apply checked operations)", parent);
    RfaCheckedImage result(record, client, id, progress.Callback());
    LwViewerWindow window;
    RfaSendWhole(result.output, [&] {
        result.output.Send(result.output.Window(window), result.image);
        client.UpdateAll();
    });
}

void ProcessSeries(const RfaParameters& record, QWidget* parent, LwPluginFuncZyvra& client,
                   std::int32_t source)
{
    const QString indexPath = GetSaveFileNameQString(parent, "Please move to output folder",
                                                     "index (*.xmlsrs *.*)", "_index.xmlsrs");
    if (indexPath.isEmpty())
        return;
    const std::int32_t n = client.SeriesGetCount(source);
    // The images usually share one folder: an output folder that is the
    // current image's is refused before the new series window is made.
    // Each image is checked again as it is taken, since a series may span
    // folders.
    if (n > 0)
        SeriesOutputNames(indexPath).RefuseSourceFolder(CurrentFileName(client, source));
    constexpr int kStepsPerImage = SeriesRun::kStepsPerImage;
    QProgressDialog progress(parent);
    SeriesRun run(record, client, source, n, indexPath, progress);
    progress.setMaximum(std::max(1, n) * kStepsPerImage);
    progress.setLabelText(QString("Image 1 of %1").arg(n));
    progress.setValue(0);
    RfaShowProgressAtOnce(progress);
    try {
        for (std::int32_t i = 0; i < n; ++i) {
            progress.setLabelText(QString("Image %1 of %2").arg(i + 1).arg(n));
            progress.setValue(i * kStepsPerImage);
            if (!RfaKeepProgressAlive(progress))
                break;
            // Every error names the image and what is saved; a cancel stops
            // the series quietly.
            std::string name;
            bool named = false;
            try {
                if (!run.Entry(i, name, named))
                    break;
            } catch (const LwError& e) {
                throw LwError(SeriesImageName(i, n, name, named) + ":\n" + e.Message() + "\n" +
                              SavedImagesText(i, QStringToStdString(indexPath)) +
                              "; this image and the ones after it are not.");
            }
        }
    } catch (...) {
        progress.close();
        throw;
    }
    progress.close();
}
