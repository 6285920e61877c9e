#pragma once
// A window that a program made in the image viewer for its own result, held
// so that the result is sent into it again (a progress image replaced, a
// failed send retried) instead of into a new window each time; or a window
// that the program reads from over several requests (Hold), so that it
// stops when the viewer no longer has it.
//
// A window id belongs to the viewer of the connection it was made on: a
// viewer that was restarted numbers its windows anew, and the windows that a
// user opens there may carry the ids of the old ones. The holder therefore
// keeps the window's kind, its id and the connection (ConnectionCount) it
// was made on, and uses it only while the viewer still has a window of that
// kind under that id on that same connection; a window made on an earlier
// connection is never used again, whatever the viewer now holds under its id.

#include <cstdint>
#include <functional>

class LwPluginFuncZyvra;

class LwViewerWindow
{
public:
    enum class Kind { Image, Series };

    explicit LwViewerWindow(Kind kind = Kind::Image) : kind_(kind) {}

    Kind GetKind() const { return kind_; }
    // The id of the window held (-1: none); whether it is still usable is
    // IsUsable's answer.
    std::int32_t Id() const { return id_; }

    // Whether the window held is still the one held: the viewer has a
    // window of the holder's kind under its id, on the connection it was
    // made or held on. One request (GetIsModeImage or GetIsModeSeries), which
    // connects again first to a viewer that was restarted; none when no
    // window is held. A window found unusable is let go of for good. The
    // request's errors pass on.
    bool IsUsable(LwPluginFuncZyvra& client);

    // The window held when it is usable, else a new one from `make` (a
    // request that makes a window of the holder's kind and returns its id,
    // such as ImageNewWindow or SeriesNewWindow), held from now on with the
    // connection it was made on. `fresh`, when given, tells whether the
    // window was made now. An id below 0 from `make` is not held.
    std::int32_t Get(LwPluginFuncZyvra& client, const std::function<std::int32_t()>& make,
                     bool* fresh = nullptr);
    // An image window: Get with ImageNewWindow as the maker.
    std::int32_t GetImage(LwPluginFuncZyvra& client, bool* fresh = nullptr);

    // `id`, a window of the holder's kind that `client` has on its current
    // connection, held from now on: one it has just made, or one the program
    // reads from (the source of a series or of Adjust Screen's circle), so
    // that it is read again only while IsUsable says the viewer still holds it.
    void Hold(const LwPluginFuncZyvra& client, std::int32_t id);
    // No window held: the next Get makes one.
    void Forget() { id_ = -1; }

private:
    Kind kind_;
    std::int32_t id_ = -1;
    std::uint64_t connection_ = 0;
};
