#include "StandinViewer.h"

#include "core/LwBarnXml.h"
#include "core/LwError.h"
#include "core/LwMatrixBarn.h"
#include "core/LwMemoryPages.h"

#include <QCoreApplication>
#include <QHostAddress>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QSharedMemory>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace standin {

// Name for the local socket server; Start listens locally only when it is given a non-empty name.
const char* const StandinViewer::kDefaultLocalName = "zyvraimage";

namespace {

// Closing tag that ends every request and reply: CompleteLength cuts requests at it, and Malformed
// inserts text before its last occurrence.
const std::string kEndTag = "</vra>";
// Four int32 fields (columns, rows, column begin, row begin) precede the float pixels in every
// shared-memory block, so a block needs 16 + 4*count bytes; a 3x2 image needs 16 + 24 = 40.
constexpr std::int64_t kHeaderBytes = 16;

// Reply texts are built with the core Barn writer: "vra" holding "i0".
class ReplyWriter
{
public:
    // Opens both racks at once so that every value written later lands inside i0; Finish closes
    // them in reverse order.
    ReplyWriter() : doc_("w")
    {
        doc_.OpenRack("vra");
        doc_.OpenRack("i0");
    }
    LwBarnXml& Doc() { return doc_; }
    void Int(const std::string& name, std::int32_t v)
    {
        int x = v;
        doc_.ValueInt(name, x, 0);
    }
    void Float(const std::string& name, float v) { doc_.ValueFloat(name, v, 0.0f); }
    void Bool(const std::string& name, bool v) { doc_.ValueBool(name, v, false); }
    // Records whether a ReturnCode was written, so that Answer's sayOk fallback adds a success
    // code only when no handler set one.
    void Text(const std::string& name, std::string v)
    {
        if (name == "ReturnCode")
            hasCode_ = true;
        doc_.ValueString(name, v, std::string());
    }
    bool HasCode() const { return hasCode_; }
    // Closes i0 and then vra and serializes the document, so it must be the last call on a writer.
    std::string Finish()
    {
        doc_.CloseRack("i0");
        doc_.CloseRack("vra");
        std::string text;
        doc_.ToString(text);
        return text;
    }

private:
    LwBarnXml doc_;
    bool hasCode_ = false;
};

// A request parsed by the core Barn reader, positioned inside "i0".
class RequestReader
{
public:
    // Throws LwError when the outer element or the call element is missing; Answer catches it and
    // replies "Request error: ...". After construction every read is relative to i0.
    explicit RequestReader(const std::string& text) : doc_("r")
    {
        doc_.FromString(text);
        if (!doc_.OpenRack("vra"))
            throw LwError("no vra");
        if (!doc_.OpenRack("i0"))
            throw LwError("no i0");
    }
    std::string Text(const std::string& name)
    {
        std::string v;
        doc_.ValueString(name, v, std::string());
        return v;
    }
    // With the default of -1, a missing "index" or "RegionID" reads as -1, which EntryAt rejects
    // as negative and no region id matches, so the reply gets "Series index is not found" or
    // "Region is not found".
    std::int32_t Int(const std::string& name, std::int32_t def = -1)
    {
        int v = def;
        doc_.ValueInt(name, v, def);
        return v;
    }
    float Float(const std::string& name)
    {
        float v = 0;
        doc_.ValueFloat(name, v, 0.0f);
        return v;
    }
    bool Bool(const std::string& name)
    {
        bool v = false;
        doc_.ValueBool(name, v, false);
        return v;
    }
    // Leaves r, g and b untouched when the request has no color element, so the Region defaults
    // survive; inside color a missing component reads 0. Closing color returns the reader to i0
    // for the reads that follow, such as isMovable.
    void Color(std::int32_t& r, std::int32_t& g, std::int32_t& b)
    {
        if (!doc_.OpenRack("color"))
            return;
        r = Int("r", 0);
        g = Int("g", 0);
        b = Int("b", 0);
        doc_.CloseRack("color");
    }
    LwBarnXml& Doc() { return doc_; }

private:
    LwBarnXml doc_;
};

// Index of a complete request in `buffer`: the length up to "</vra>" and one
// more character, or 0 when no request is complete yet.
std::size_t CompleteLength(const std::string& buffer)
{
    // Needs one byte after the end tag before a request counts as complete; that byte, usually a
    // newline, is consumed with the request. For "<vra></vra>\n" the tag is at 5 and the size is
    // 12, so 12 is returned; "<vra></vra>" alone returns 0 until the next byte arrives.
    const std::size_t at = buffer.find(kEndTag);
    if (at == std::string::npos || buffer.size() < at + kEndTag.size() + 1)
        return 0;
    return at + kEndTag.size() + 1;
}

// Reshapes a finished reply by fault kind. SurplusClosingTag adds an extra "</i0>\n" before the
// last end tag, CutOff keeps the first half (a 41-byte reply becomes 20 bytes), and NoCallElement
// and Garbage send fixed texts whatever the reply was.
std::string Malformed(const std::string& reply, Faults::Reply kind)
{
    switch (kind) {
    case Faults::Reply::Normal: return reply;
    case Faults::Reply::SurplusClosingTag: {
        std::string text = reply;
        const std::size_t at = text.rfind(kEndTag);
        text.insert(at, "</i0>\n");
        return text;
    }
    case Faults::Reply::CutOff: return reply.substr(0, reply.size() / 2);
    case Faults::Reply::NoCallElement: return "<vra></vra>\n";
    case Faults::Reply::Garbage: return "<vra><i0";
    }
    return reply;
}

// Minimum, maximum and mean of the image pixels inside a region (ellipse or
// rectangle around its centre); zeros when none is inside.
void RegionStatistics(const LwFloatMatrix& image, const Region& region, float& mn, float& mx, float& average)
{
    mn = 0;
    mx = 0;
    average = 0;
    double sum = 0;
    std::int64_t n = 0;
    // Any type other than exactly "ELLIPSE" is measured as a rectangle.
    const bool ellipse = region.type == "ELLIPSE";
    const double rx = region.w / 2.0, ry = region.h / 2.0;
    // Pixel centres sit at integer column and row numbers in the image's own coordinates, offset
    // by ColBegin and RowBegin. A rectangle with cx=2, cy=2, w=2, h=2 (radii 1) covers columns and
    // rows 1..3, which is 9 pixels, while the ellipse with the same values covers 5 pixels.
    for (int row = image.RowBegin; row < image.RowBegin + image.RowSize; ++row) {
        for (int col = image.ColBegin; col < image.ColBegin + image.ColSize; ++col) {
            const double dx = col - region.cx, dy = row - region.cy;
            bool inside;
            if (ellipse)
                inside = rx > 0 && ry > 0 && (dx * dx) / (rx * rx) + (dy * dy) / (ry * ry) <= 1.0;
            else
                inside = std::fabs(dx) <= rx && std::fabs(dy) <= ry;
            if (!inside)
                continue;
            const float v = image(col, row);
            // The first pixel inside seeds the minimum and maximum, so the zero start values do
            // not bias them.
            if (n == 0)
                mn = mx = v;
            mn = std::min(mn, v);
            mx = std::max(mx, v);
            // Summed in double so that large regions keep precision before the mean is narrowed
            // back to float.
            sum += v;
            ++n;
        }
    }
    if (n > 0)
        average = static_cast<float>(sum / n);
}

}  // namespace

// Always creates a fresh segment and never attaches to an existing one. It tries key, then key_1
// up to key_7, and returns false on any error other than AlreadyExists or when all eight keys are
// taken. The caller reads block.key() for the key actually used and must keep the block alive for
// readers.
bool WriteImageBlock(QSharedMemory& block, const QString& key, const LwFloatMatrix& image)
{
    const std::int64_t count = static_cast<std::int64_t>(image.ColSize) * image.RowSize;
    // QSharedMemory reaches its System V segment through ftok(), which keeps
    // only 16 bits of an inode: a clash with another process's segment is
    // answered with a suffixed key (the reply names the key actually used).
    bool created = false;
    for (int attempt = 0; attempt < 8 && !created; ++attempt) {
        block.setKey(attempt == 0 ? key : key + QStringLiteral("_%1").arg(attempt));
        // Block size is header plus 4 bytes per pixel, e.g. 40 bytes for a 3x2 image.
        created = block.create(static_cast<int>(kHeaderBytes + 4 * count));
        if (!created && block.error() != QSharedMemory::AlreadyExists)
            return false;
    }
    if (!created)
        return false;
    // The lock is held while the header and pixels are written, so a reader that locks the same
    // key sees both whole.
    block.lock();
    auto* bytes = static_cast<char*>(block.data());
    LwMemoryPages::Prefault(bytes, static_cast<std::size_t>(kHeaderBytes + 4 * count),
                            LwMemoryPages::Access::Write);
    // Field order must match ReadImageBlock: columns, rows, column begin, row begin.
    const std::int32_t header[4] = {image.ColSize, image.RowSize, image.ColBegin, image.RowBegin};
    std::memcpy(bytes, header, sizeof header);
    // An empty image copies only the header.
    if (count > 0)
        std::memcpy(bytes + kHeaderBytes, image.Buffer(), 4 * count);
    block.unlock();
    return true;
}

// Returns an empty string on success and an error text otherwise; the image changes only on
// success.
std::string ReadImageBlock(const QString& key, LwFloatMatrix& image)
{
    QSharedMemory block(key);
    if (!block.attach(QSharedMemory::ReadOnly))
        return "Cannot attach " + key.toStdString();
    std::string error;
    if (block.size() < kHeaderBytes) {
        error = "block under 16 bytes";
    } else {
        block.lock();
        std::int32_t header[4];
        std::memcpy(header, block.constData(), sizeof header);
        // In 64 bits even 0x7fffffff squared (about 4.6e18) fits, so the size check below cannot
        // be fooled by overflow.
        const std::int64_t count = static_cast<std::int64_t>(header[0]) * header[1];
        // Negative sizes are rejected, and so are sizes with more pixels than the bytes after the
        // header hold. A 32-byte block claiming 100x100 has room for 4 pixels against 10000 and is
        // refused.
        if (header[0] < 0 || header[1] < 0 || count > (block.size() - kHeaderBytes) / 4) {
            error = "bad block header";
        } else {
            LwMemoryPages::Prefault(block.constData(), static_cast<std::size_t>(kHeaderBytes + 4 * count),
                                    LwMemoryPages::Access::Read);
            // Position fields come from the header, so the image keeps the column and row offsets
            // it was written with.
            image.Create(header[0], header[1]);
            image.ColBegin = header[2];
            image.RowBegin = header[3];
            if (count > 0)
                std::memcpy(image.Buffer(), static_cast<const char*>(block.constData()) + kHeaderBytes,
                            4 * count);
        }
        block.unlock();
    }
    // Detached after the lock is released, on success and on error alike.
    block.detach();
    return error;
}

StandinViewer::StandinViewer(QObject* parent) : QObject(parent) {}

StandinViewer::~StandinViewer()
{
    Stop();
}

// Calls Stop first, so a restart drops the old servers, sockets and per-socket state. A failed
// IPv4 listen is fatal. An IPv6 failure is tolerated, and IPv6 is simply left off, unless the port
// was chosen by the system and ::1 reports it in use; then both servers are discarded and a new
// IPv4 port is tried, up to 20 times.
bool StandinViewer::Start(std::uint16_t port, const QString& localName)
{
    Stop();
    // With port 0 the IPv4 server picks a free port; ::1 must get the same
    // one, so a port taken there by someone else means trying again.
    for (int attempt = 0; attempt < 20; ++attempt) {
        tcp4_ = new QTcpServer(this);
        if (!tcp4_->listen(QHostAddress::LocalHost, port)) {
            errorText_ = tcp4_->errorString();
            Stop();
            return false;
        }
        port_ = tcp4_->serverPort();
        tcp6_ = new QTcpServer(this);
        listensIPv6_ = tcp6_->listen(QHostAddress::LocalHostIPv6, port_);
        if (listensIPv6_ || tcp6_->serverError() != QAbstractSocket::AddressInUseError || port != 0)
            break;
        delete tcp4_;
        delete tcp6_;
        tcp4_ = tcp6_ = nullptr;
    }
    // Without an IPv6 listener the spare server object is deleted, and listensIPv6_ reports false.
    if (!listensIPv6_) {
        delete tcp6_;
        tcp6_ = nullptr;
    }
    for (QTcpServer* server : {tcp4_, tcp6_}) {
        if (server == nullptr)
            continue;
        // Each lambda captures its own server, so OnNewTcpConnection drains the queue of the
        // server that signalled.
        connect(server, &QTcpServer::newConnection, this, [this, server] { OnNewTcpConnection(server); });
    }
    if (!localName.isEmpty()) {
        // Removes a stale socket of the same name that would otherwise make listen fail.
        QLocalServer::removeServer(localName);
        local_ = new QLocalServer(this);
        if (!local_->listen(localName)) {
            errorText_ = local_->errorString();
            // A failed local listen also stops the TCP servers, so Start returning false leaves
            // nothing listening.
            Stop();
            return false;
        }
        connect(local_, &QLocalServer::newConnection, this, [this] { OnNewLocalConnection(); });
    }
    return true;
}

// Each pending socket is first disconnected from the viewer, which removes the destroyed handler
// set up in Attach, so the maps are not erased from while this loop walks them. Held replies,
// windows and the request log remain; the shared-memory blocks are released under the mutex.
void StandinViewer::Stop()
{
    for (auto& entry : pending_) {
        entry.first->disconnect(this);
        entry.first->close();
        entry.first->deleteLater();
    }
    pending_.clear();
    copyBeforeNext_.clear();
    copyAtNextRequest_.clear();
    behind_.clear();
    replyAtNextRequest_.clear();
    delete tcp4_;
    delete tcp6_;
    delete local_;  // removes the socket file
    tcp4_ = tcp6_ = nullptr;
    local_ = nullptr;
    listensIPv6_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    blocks_.clear();
}

void StandinViewer::OnNewTcpConnection(QTcpServer* server)
{
    // Drains every queued connection, since one signal can stand for several.
    while (QTcpSocket* socket = server->nextPendingConnection())
        Attach(socket);
}

void StandinViewer::OnNewLocalConnection()
{
    while (QLocalSocket* socket = local_->nextPendingConnection())
        Attach(socket);
}

// The pending_ entry is the marker that OnReadyRead looks for. The forget lambda removes the
// socket from every per-socket map when the socket is destroyed, and a disconnect schedules that
// destruction.
void StandinViewer::Attach(QIODevice* device)
{
    // The sockets belong to their server; the viewer closes them in Stop.
    pending_[device] = std::string();
    connect(device, &QIODevice::readyRead, this, [this, device] { OnReadyRead(device); });
    auto forget = [this, device] {
        pending_.erase(device);
        copyBeforeNext_.erase(device);
        copyAtNextRequest_.erase(device);
        behind_.erase(device);
        replyAtNextRequest_.erase(device);
    };
    connect(device, &QObject::destroyed, this, forget);
    if (auto* tcp = qobject_cast<QTcpSocket*>(device))
        connect(tcp, &QTcpSocket::disconnected, tcp, &QObject::deleteLater);
    if (auto* local = qobject_cast<QLocalSocket*>(device))
        connect(local, &QLocalSocket::disconnected, local, &QObject::deleteLater);
    // Bytes may have arrived before readyRead was connected; they are handled now instead of
    // waiting for more data.
    if (device->bytesAvailable() > 0)
        OnReadyRead(device);
}

void StandinViewer::OnReadyRead(QIODevice* device)
{
    auto it = pending_.find(device);
    if (it == pending_.end())
        return;
    const QByteArray bytes = device->readAll();
    it->second.append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
    // Every complete request in the buffer, in order; a partial one waits.
    while (true) {
        auto cur = pending_.find(device);
        if (cur == pending_.end())
            return;
        const std::size_t n = CompleteLength(cur->second);
        if (n == 0)
            return;
        const std::string request = cur->second.substr(0, n);
        cur->second.erase(0, n);
        // With twiceAtNextRequest, reply A goes out and its copy waits here. When request B
        // arrives, the copy of A is written, then any parked late reply, then B's own reply.
        const auto copy = copyAtNextRequest_.find(device);
        if (copy != copyAtNextRequest_.end()) {
            // The copy leaves before this request is handled, on its own.
            const std::string text = copy->second;
            copyAtNextRequest_.erase(copy);
            WriteApart(device, text);
            std::lock_guard<std::mutex> lock(mutex_);
            // Counted under the mutex because CopiesWrittenApart reads it from other threads.
            ++copiesWrittenApart_;
        }
        const auto late = replyAtNextRequest_.find(device);
        if (late != replyAtNextRequest_.end()) {
            const std::string text = late->second;
            replyAtNextRequest_.erase(late);
            WriteApart(device, text);
        }
        // Handle runs Answer, which sets lastCommand_, and SendReply reads lastCommand_ right
        // after, so the fault matching there refers to this request.
        SendReply(device, Handle(request));
    }
}

// Each dropped reply uses up one unit of dropReplies and writes nothing, although the request is
// still logged. The faults are copied under the lock and applied without it.
void StandinViewer::SendReply(QIODevice* device, std::string reply)
{
    Faults faults;
    bool hold = false;
    bool twice = false;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        if (faults_.dropReplies > 0) {
            --faults_.dropReplies;
            return;
        }
        faults = faults_;
        // "*" matches every command. twiceSkip lets that many matching replies pass untouched,
        // then twiceCount doubles replies, a negative count meaning without limit. With skip 1 and
        // count 1, only the second matching reply is sent twice.
        if (faults_.twiceCommand == "*" ||
            (!faults_.twiceCommand.empty() && lastCommand_ == faults_.twiceCommand)) {
            if (faults_.twiceSkip > 0) {
                --faults_.twiceSkip;
            } else if (faults_.twiceCount != 0) {
                twice = true;
                if (faults_.twiceCount > 0)
                    --faults_.twiceCount;
            }
        }
        // The hold starts at most once per holdCommand: holdDone_ stays set until SetFaults
        // changes the command. Once holding_ is set, every reply is held until ReleaseHeld empties
        // the queue.
        if (!holdDone_ && !faults_.holdCommand.empty() && lastCommand_ == faults_.holdCommand) {
            holdDone_ = true;
            holding_ = true;
        }
        hold = holding_ || faults_.holdReplies;
    }
    // Closes the socket without any reply.
    if (faults.closeOnRequest) {
        device->close();
        return;
    }
    // A fixed replyText replaces the reply outright; otherwise Malformed reshapes it by fault
    // kind.
    reply = faults.replyText.empty() ? Malformed(reply, faults.reply) : faults.replyText;
    // QPointer lets delayed writes skip a socket that was destroyed in the meantime.
    QPointer<QIODevice> target(device);
    auto write = [target](const std::string& text) {
        if (target && target->isOpen())
            target->write(text.data(), static_cast<qint64>(text.size()));
    };
    // Held replies skip the delay, split and kept-copy handling below; a doubled reply is queued
    // twice.
    if (hold) {
        std::lock_guard<std::mutex> lock(mutex_);
        held_.emplace_back(target, reply);
        if (twice)
            held_.emplace_back(target, reply);
        return;
    }
    // The copy of a reply sent twice: with the reply (one write, at once),
    // kept to go out with the next reply or as the next request comes in,
    // or a write of its own later.
    const std::string own = reply;
    // After a copy kept with behindAfterCopy, every later reply on this socket is parked and
    // leaves only when the next request arrives, keeping the socket one reply behind.
    if (faults.behindAfterCopy && behind_.count(device) != 0) {
        // One behind: this reply leaves as the next request comes in.
        replyAtNextRequest_[device] = reply;
        return;
    }
    // A copy kept for this reply goes out just before it; this reply's own
    // copy, when kept, waits for the next one.
    std::string keptCopy;
    const auto kept = copyBeforeNext_.find(device);
    if (kept != copyBeforeNext_.end()) {
        keptCopy = kept->second;
        copyBeforeNext_.erase(kept);
    }
    // twiceBeforeNext keeps the copy to be prepended to the next reply on this socket.
    // twiceAtNextRequest keeps it until the next request arrives or WriteKeptCopies runs. A zero
    // twiceDelayMs sends reply and copy in one write. A positive delay sends the copy later from a
    // timer.
    if (twice && faults.twiceBeforeNext) {
        copyBeforeNext_[device] = own;
    } else if (twice && faults.twiceAtNextRequest) {
        copyAtNextRequest_[device] = own;
        if (faults.behindAfterCopy)
            behind_.insert(device);
    } else if (twice && faults.twiceDelayMs == 0)
        reply += own;
    reply = keptCopy + reply;
    // Without splitBytes the whole reply is one piece. With a 10-byte reply, splitBytes 4, delayMs
    // 0 and a pause of 5, bytes 0-3 are written at once, 4-7 after 5 ms and 8-9 after 10 ms. The
    // do-while writes at least one piece even for an empty reply.
    const int piece = faults.splitBytes > 0 ? faults.splitBytes : static_cast<int>(reply.size());
    int at = 0;
    int when = faults.delayMs;
    do {
        const std::string chunk = reply.substr(static_cast<std::size_t>(at), static_cast<std::size_t>(piece));
        if (when == 0)
            write(chunk);
        else
            QTimer::singleShot(when, this, [write, chunk] { write(chunk); });
        at += piece;
        when += faults.splitBytes > 0 ? faults.splitPauseMs : 0;
    } while (at < static_cast<int>(reply.size()));
    if (twice && !faults.twiceBeforeNext && !faults.twiceAtNextRequest && faults.twiceDelayMs > 0) {
        // The reply leaves first; the copy follows as a write of its own.
        const int last = when - (faults.splitBytes > 0 ? faults.splitPauseMs : 0);
        // The timer's context is the viewer, so pending copies are dropped if the viewer is
        // destroyed first.
        QTimer::singleShot(last + faults.twiceDelayMs, this, [this, target, own] {
            if (target)
                WriteApart(target.data(), own);
            std::lock_guard<std::mutex> lock(mutex_);
            ++copiesWrittenApart_;
        });
    }
}

int StandinViewer::CopiesWrittenApart() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return copiesWrittenApart_;
}

// Flushes, even for empty text, so the bytes are handed to the socket now instead of waiting for
// the event loop.
void StandinViewer::WriteApart(QIODevice* device, const std::string& text)
{
    if (device == nullptr || !device->isOpen())
        return;
    if (!text.empty())
        device->write(text.data(), static_cast<qint64>(text.size()));
    if (auto* tcp = qobject_cast<QTcpSocket*>(device))
        tcp->flush();
    else if (auto* local = qobject_cast<QLocalSocket*>(device))
        local->flush();
}

// Locks the mutex so that windows can be seeded from another thread while the viewer answers. It
// shares nextWindowId_ with NewWindow, so ids from both paths do not collide, and the new window
// becomes focused.
std::int32_t StandinViewer::AddImageWindow(const LwFloatMatrix& image, const LwInfoValueMap& keyDouble,
                                           const LwInfoStringMap& keyString)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Window w;
    w.id = nextWindowId_++;
    w.image = image;
    w.keyDouble = keyDouble;
    w.keyString = keyString;
    focused_ = w.id;
    windows_[w.id] = w;
    return w.id;
}

// A seeded series window starts in "image" mode, so GetIsModeImage reports true for it.
std::int32_t StandinViewer::AddSeriesWindow(const std::vector<SeriesEntry>& entries, const std::string& path)
{
    std::lock_guard<std::mutex> lock(mutex_);
    Window w;
    w.id = nextWindowId_++;
    w.isSeries = true;
    w.seriesMode = "image";
    w.seriesPath = path;
    w.entries = entries;
    focused_ = w.id;
    windows_[w.id] = w;
    return w.id;
}

void StandinViewer::SetFocused(std::int32_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    focused_ = id;
}

std::int32_t StandinViewer::Focused() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return focused_;
}

// Closing the focused window leaves no focus (-1).
void StandinViewer::CloseWindow(std::int32_t id)
{
    std::lock_guard<std::mutex> lock(mutex_);
    windows_.erase(id);
    if (focused_ == id)
        focused_ = -1;
}

bool StandinViewer::HasWindow(std::int32_t id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return windows_.count(id) != 0;
}

// Returns a copy; an unknown id yields a default-constructed Window.
Window StandinViewer::GetWindow(std::int32_t id) const
{
    std::lock_guard<std::mutex> lock(mutex_);
    const auto it = windows_.find(id);
    return it == windows_.end() ? Window() : it->second;
}

std::vector<std::int32_t> StandinViewer::WindowIds() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::int32_t> ids;
    for (const auto& entry : windows_)
        ids.push_back(entry.first);
    return ids;
}

// A copy of the log, which includes requests that failed to parse.
std::vector<LoggedRequest> StandinViewer::Requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

std::vector<std::string> StandinViewer::Commands() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> names;
    for (const LoggedRequest& r : requests_)
        names.push_back(r.command);
    return names;
}

void StandinViewer::ClearRequests()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

// At most one block is kept, because each shared-memory fetch clears the previous one before
// making its own.
int StandinViewer::HeldBlocks() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(blocks_.size());
}

Faults StandinViewer::GetFaults() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return faults_;
}

// Changing holdCommand re-arms the one-shot hold; setting the same command again leaves it used
// up. holding_ itself is not reset here.
void StandinViewer::SetFaults(const Faults& faults)
{
    std::lock_guard<std::mutex> lock(mutex_);
    if (faults.holdCommand != faults_.holdCommand)
        holdDone_ = false;
    faults_ = faults;
}

bool StandinViewer::IsHolding() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return holding_ || faults_.holdReplies;
}

int StandinViewer::HeldReplies() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<int>(held_.size());
}

// Runs on the viewer's thread; a caller on another thread blocks until the writes are done. A
// negative count releases everything, otherwise the oldest count replies. With 3 held and count 2,
// one stays held and holding_ stays set. Releasing the last one clears holding_, unless
// holdReplies keeps replies held.
void StandinViewer::ReleaseHeld(int count)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this, count] { ReleaseHeld(count); }, Qt::BlockingQueuedConnection);
        return;
    }
    std::vector<std::pair<QPointer<QIODevice>, std::string>> held;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        const std::size_t n =
            count < 0 ? held_.size() : std::min(held_.size(), static_cast<std::size_t>(count));
        // Taken out under the lock, then written without it, so a slow write does not block Answer
        // on other threads.
        held.assign(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(n));
        held_.erase(held_.begin(), held_.begin() + static_cast<std::ptrdiff_t>(n));
        holding_ = holding_ && !held_.empty();
    }
    for (const auto& [target, reply] : held) {
        // Replies for closed or destroyed sockets are still removed from the queue.
        if (!target || !target->isOpen())
            continue;
        target->write(reply.data(), static_cast<qint64>(reply.size()));
        // Gone out before this returns: the client's next read finds it.
        while (target->bytesToWrite() > 0 && target->waitForBytesWritten(30000)) {}
    }
}

// Writes every copy still waiting for a next request, counting each. The map is moved out and then
// cleared, because a moved-from map is left in an unspecified state.
void StandinViewer::WriteKeptCopies()
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, [this] { WriteKeptCopies(); }, Qt::BlockingQueuedConnection);
        return;
    }
    const std::map<QIODevice*, std::string> kept = std::move(copyAtNextRequest_);
    copyAtNextRequest_.clear();
    for (const auto& [device, copy] : kept) {
        WriteApart(device, copy);
        while (device->bytesToWrite() > 0 && device->waitForBytesWritten(30000)) {}
        std::lock_guard<std::mutex> lock(mutex_);
        ++copiesWrittenApart_;
    }
}

// One request being answered: its reader and reply, its command, the window
// it names (null when none) and the image and key maps an image command
// addresses: the window's own, or the current entry's for a series window
// (made when the index runs past the end, whatever the command).
struct StandinViewer::Call
{
    // With no window, the image and key pointers stay null; the handlers that use them check
    // NeedWindow or RequestedRegion first.
    Call(RequestReader& request, ReplyWriter& replyWriter, Window* window)
        : req(request), reply(replyWriter), win(window)
    {
        if (win == nullptr)
            return;
        if (win->isSeries) {
            SeriesEntry& e = Current();
            image = &e.image;
            keyDouble = &e.imageKeyDouble;
            keyString = &e.imageKeyString;
        } else {
            image = &win->image;
            keyDouble = &win->keyDouble;
            keyString = &win->keyString;
        }
    }

    // The current entry of the series window.
    SeriesEntry& Current()
    {
        // A current index of 3 in a series with one entry grows it to four default entries.
        if (win->currentIndex >= static_cast<std::int32_t>(win->entries.size()))
            win->entries.resize(static_cast<std::size_t>(win->currentIndex) + 1);
        return win->entries[static_cast<std::size_t>(win->currentIndex)];
    }

    // Entry `index` of the series window, made when past the end; null for
    // no series window or a negative index.
    SeriesEntry* EntryAt(std::int32_t index)
    {
        if (win == nullptr || !win->isSeries || index < 0)
            return nullptr;
        if (index >= static_cast<std::int32_t>(win->entries.size()))
            win->entries.resize(static_cast<std::size_t>(index) + 1);
        return &win->entries[static_cast<std::size_t>(index)];
    }

    // Entry "index" of the request; null, with the reply's ReturnCode, when
    // there is none.
    SeriesEntry* RequestedEntry()
    {
        // A missing index reads as -1, so the reply says the index is not found instead of growing
        // the series.
        SeriesEntry* e = EntryAt(req.Int("index"));
        if (e == nullptr)
            reply.Text("ReturnCode", "Series index is not found");
        return e;
    }

    // False, with the reply's ReturnCode, when the request names no window.
    bool NeedWindow()
    {
        if (win == nullptr) {
            reply.Text("ReturnCode", "Window is not found");
            return false;
        }
        return true;
    }

    RequestReader& req;
    ReplyWriter& reply;
    Window* win;
    LwFloatMatrix* image = nullptr;
    LwInfoValueMap* keyDouble = nullptr;
    LwInfoStringMap* keyString = nullptr;
};

// Built once on first use; commands must match the map keys exactly, and anything else gets
// "Unknown command" from Answer.
const std::map<std::string, StandinViewer::Handler>& StandinViewer::Handlers()
{
    static const std::map<std::string, Handler> handlers = {
        {"Update", &StandinViewer::AnswerUpdate},
        {"WindowGetFocusedID", &StandinViewer::AnswerWindowGetFocusedID},
        {"ImageNewWindow", &StandinViewer::AnswerImageNewWindow},
        {"SeriesNewWindow", &StandinViewer::AnswerSeriesNewWindow},
        {"GetIsModeImage", &StandinViewer::AnswerGetIsModeImage},
        {"GetIsModeSeries", &StandinViewer::AnswerGetIsModeSeries},
        {"ImageGet", &StandinViewer::AnswerImageGet},
        {"ImageSet", &StandinViewer::AnswerImageSet},
        {"FIImageGetBySharedMemory", &StandinViewer::AnswerFIImageGetBySharedMemory},
        {"FIImageSetBySharedMemory", &StandinViewer::AnswerFIImageSetBySharedMemory},
        {"SetCaption", &StandinViewer::AnswerSetCaption},
        {"GetFileName", &StandinViewer::AnswerGetFileName},
        {"RegionAdd", &StandinViewer::AnswerRegionAdd},
        {"LineAdd", &StandinViewer::AnswerLineAdd},
        {"RegionClear", &StandinViewer::AnswerRegionClear},
        {"RegionGetIDList", &StandinViewer::AnswerRegionGetIDList},
        {"LineGetIDList", &StandinViewer::AnswerLineGetIDList},
        {"RegionGet", &StandinViewer::AnswerRegionGet},
        {"RegionGetIMinMaxAverage", &StandinViewer::AnswerRegionGetIMinMaxAverage},
        {"ImageKeyDoubleGet", &StandinViewer::AnswerImageKeyDoubleGet},
        {"ImageKeyDoubleSet", &StandinViewer::AnswerImageKeyDoubleSet},
        {"ImageKeyStringGet", &StandinViewer::AnswerImageKeyStringGet},
        {"ImageKeyStringSet", &StandinViewer::AnswerImageKeyStringSet},
        {"SeriesKeyDoubleGet", &StandinViewer::AnswerSeriesKeyDoubleGet},
        {"SeriesKeyDoubleSet", &StandinViewer::AnswerSeriesKeyDoubleSet},
        {"SeriesKeyStringGet", &StandinViewer::AnswerSeriesKeyStringGet},
        {"SeriesKeyStringSet", &StandinViewer::AnswerSeriesKeyStringSet},
        {"SeriesIndexKeyDoubleGet", &StandinViewer::AnswerSeriesIndexKeyDoubleGet},
        {"SeriesIndexKeyDoubleSet", &StandinViewer::AnswerSeriesIndexKeyDoubleSet},
        {"SeriesIndexKeyStringGet", &StandinViewer::AnswerSeriesIndexKeyStringGet},
        {"SeriesIndexKeyStringSet", &StandinViewer::AnswerSeriesIndexKeyStringSet},
        {"SeriesGetCount", &StandinViewer::AnswerSeriesGetCount},
        {"SeriesImageIndexSet", &StandinViewer::AnswerSeriesImageIndexSet},
        {"SeriesImageIndexSetWithLoadImage", &StandinViewer::AnswerSeriesImageIndexSetWithLoadImage},
        {"GetIsLoaded", &StandinViewer::AnswerGetIsLoaded},
        {"SeriesImageSave", &StandinViewer::AnswerSeriesImageSave},
        {"SeriesSave", &StandinViewer::AnswerSeriesSave},
        {"SeriesSaveRenew", &StandinViewer::AnswerSeriesSaveRenew},
    };
    return handlers;
}

// Answer releases the mutex before returning, so the lock is taken again here without deadlock. A
// reshape applies only when formCommand is empty or names the last command, and, with
// formOnRefusals, only to refused requests. Each replace changes just the first occurrence.
std::string StandinViewer::Handle(const std::string& requestText)
{
    std::string text = Answer(requestText);
    std::lock_guard<std::mutex> lock(mutex_);
    if ((!faults_.formCommand.empty() && faults_.formCommand != lastCommand_) ||
        (faults_.formOnRefusals && !lastRefused_))
        return text;
    const auto replace = [&text](const std::string& from, const std::string& to) {
        const std::size_t at = text.find(from);
        if (at != std::string::npos)
            text.replace(at, from.size(), to);
    };
    switch (faults_.form) {
    case Faults::Form::CallElement: break;
    case Faults::Form::NoCallElement:
        // Drops the call element, leaving the values directly inside vra.
        replace("<i0>", "");
        replace("</i0>\n", "");
        break;
    case Faults::Form::OtherCallElement:
        replace("<i0>", "<i1>");
        replace("</i0>", "</i1>");
        break;
    }
    return text;
}

// lastCommand_ and lastRefused_ are reset first, so a request that fails to parse leaves them
// empty and false for SendReply and Handle. Handlers run with mutex_ held and use fields directly.
std::string StandinViewer::Answer(const std::string& requestText)
{
    std::lock_guard<std::mutex> lock(mutex_);
    lastCommand_.clear();
    lastRefused_ = false;
    LoggedRequest logged;
    logged.text = requestText;
    ReplyWriter reply;
    try {
        RequestReader req(requestText);
        const std::string cmd = req.Text("cmd");
        const std::int32_t id = req.Int("IDDocChildWindow", -1);
        logged.command = cmd;
        logged.windowId = id;
        lastCommand_ = cmd;
        // Logged before the refusal check, so refused requests still appear in the log.
        requests_.push_back(logged);

        // refuseSkip lets that many matching requests through, then refuseCount refuses them, a
        // negative count without limit. With skip 2 and count 1, only the third matching request
        // is refused. A refused reply carries just refuseCode, or nothing, inside the call
        // element.
        if (!faults_.refuseCommand.empty() && cmd == faults_.refuseCommand) {
            if (faults_.refuseSkip > 0) {
                --faults_.refuseSkip;
            } else if (faults_.refuseCount != 0) {
                if (faults_.refuseCount > 0)
                    --faults_.refuseCount;
                lastRefused_ = true;
                if (!faults_.refuseCode.empty())
                    reply.Text("ReturnCode", faults_.refuseCode);
                return reply.Finish();
            }
        }
        // A missing IDDocChildWindow reads as -1, which normally matches no window.
        const auto found = windows_.find(id);
        Call call(req, reply, found == windows_.end() ? nullptr : &found->second);
        const auto handler = Handlers().find(cmd);
        if (handler == Handlers().end())
            reply.Text("ReturnCode", "Unknown command: " + cmd);
        else
            (this->*handler->second)(call);
        if (faults_.sayOk && !reply.HasCode())
            reply.Text("ReturnCode", faults_.successCode);
    } catch (const LwError& e) {
        // A request whose command was not read, or was empty, is logged here so the log still has
        // it.
        if (logged.command.empty())
            requests_.push_back(logged);
        reply.Text("ReturnCode", "Request error: " + e.Message());
    }
    return reply.Finish();
}

void StandinViewer::AnswerUpdate(Call&) {}

// Reads focused_ without locking because Answer already holds mutex_.
void StandinViewer::AnswerWindowGetFocusedID(Call& call)
{
    call.reply.Int("IDDocChildWindow", focused_);
}

// Used by handlers instead of AddImageWindow because Answer already holds the non-recursive mutex,
// and locking it again from the same thread would deadlock.
std::int32_t StandinViewer::NewWindow(Window window)
{
    window.id = nextWindowId_++;
    focused_ = window.id;
    windows_[window.id] = window;
    return window.id;
}

void StandinViewer::AnswerImageNewWindow(Call& call)
{
    call.reply.Int("IDDocChildWindow", NewWindow(Window()));
}

// Mode is taken from the request as given; only "image" makes GetIsModeImage true.
void StandinViewer::AnswerSeriesNewWindow(Call& call)
{
    Window w;
    w.isSeries = true;
    w.seriesPath = call.req.Text("filenameUtf8");
    w.seriesMode = call.req.Text("mode");
    call.reply.Int("IDDocChildWindow", NewWindow(w));
}

void StandinViewer::AnswerGetIsModeImage(Call& call)
{
    // Plain windows are always in image mode; with no window the answer is false.
    call.reply.Bool("isModeImage",
                    call.win != nullptr && (!call.win->isSeries || call.win->seriesMode == "image"));
}

void StandinViewer::AnswerGetIsModeSeries(Call& call)
{
    call.reply.Bool("isModeSeries", call.win != nullptr && call.win->isSeries);
}

// Writes the window's image, or the current series entry's image, under "image".
void StandinViewer::AnswerImageGet(Call& call)
{
    if (call.NeedWindow())
        SerializeMatrix(call.reply.Doc(), "image", *call.image, "b");
}

// The same call on the request's document, so the image comes from the request into the window or
// the current entry.
void StandinViewer::AnswerImageSet(Call& call)
{
    if (call.NeedWindow())
        SerializeMatrix(call.req.Doc(), "image", *call.image, "b");
}

void StandinViewer::AnswerFIImageGetBySharedMemory(Call& call)
{
    // A getReturnCode fault answers before the window check, with no block made.
    if (faults_.getReturnCode != "ok") {
        call.reply.Text("ReturnCode", faults_.getReturnCode);
        return;
    }
    if (!call.NeedWindow())
        return;
    // The process id and a rising serial make each fetch's key different from earlier ones.
    const QString key =
        QStringLiteral("ZYVRAGET%1_%2").arg(QCoreApplication::applicationPid()).arg(++blockSerial_);
    blocks_.clear();  // the previous fetch's block is done with
    auto block = std::make_unique<QSharedMemory>();
    bool ok = true;
    // Missing makes no block but still replies with a key, which the client then cannot attach.
    // Tiny makes a block of 8 bytes, less than a header. Every other kind makes a 32-byte block
    // (header plus 4 pixels) with a forged header, all zeros unless set below. HeaderTooLarge
    // claims 100x100, which needs 40016 bytes.
    switch (faults_.block) {
    case Faults::Block::Good: ok = WriteImageBlock(*block, key, *call.image); break;
    case Faults::Block::Missing: break;
    case Faults::Block::Tiny:
        block->setKey(key);
        ok = block->create(8);
        break;
    default: {
        block->setKey(key);
        ok = block->create(static_cast<int>(kHeaderBytes + 4 * 4));
        if (ok) {
            std::int32_t h[4] = {0, 0, 0, 0};
            if (faults_.block == Faults::Block::HeaderTooLarge) {
                h[0] = 100;
                h[1] = 100;
            }
            if (faults_.block == Faults::Block::HugeHeader) {
                h[0] = h[1] = 0x7fffffff;
            }
            if (faults_.block == Faults::Block::BothNegative) {
                h[0] = h[1] = -1;
            }
            if (faults_.block == Faults::Block::OneNegative) {
                h[0] = -1;
                h[1] = 2;
            }
            block->lock();
            // The whole block is zeroed before the header goes in, so the 4 pixel slots read 0.
            std::memset(block->data(), 0, static_cast<std::size_t>(block->size()));
            std::memcpy(block->data(), h, sizeof h);
            block->unlock();
        }
    }
    }
    if (!ok) {
        call.reply.Text("ReturnCode", "Shared memory cannot be made");
        return;
    }
    // The key the block was made under (WriteImageBlock may have had to
    // suffix it).
    const QString used = faults_.block == Faults::Block::Missing ? key : block->key();
    if (faults_.block != Faults::Block::Missing)
        blocks_.push_back(std::move(block));
    // Reports success here; with sayOk set, ReplyWriter's HasCode then stops Answer from adding a
    // second code.
    call.reply.Text("ReturnCode", faults_.sayOk ? faults_.successCode : "ok");
    call.reply.Text("key", used.toStdString());
}

void StandinViewer::AnswerFIImageSetBySharedMemory(Call& call)
{
    if (!call.NeedWindow())
        return;
    // Straight into the window's image (its buffer is reused at the same
    // size); a bad block leaves it untouched.
    const QString key = QString::fromStdString(call.req.Text("key"));
    // blocksElsewhere reports an attach failure without touching shared memory.
    const std::string error =
        faults_.blocksElsewhere ? "Cannot attach " + key.toStdString() : ReadImageBlock(key, *call.image);
    call.reply.Text("ReturnCode", !error.empty() ? error : faults_.sayOk ? faults_.successCode : "ok");
}

void StandinViewer::AnswerSetCaption(Call& call)
{
    if (call.NeedWindow())
        call.win->caption = call.req.Text("caption");
}

// For a series window this is the current entry's name, as set by SeriesImageSave.
void StandinViewer::AnswerGetFileName(Call& call)
{
    if (call.NeedWindow())
        call.reply.Text("filenameUtf8", call.win->isSeries ? call.Current().fileName : call.win->fileName);
}

// One counter serves regions and lines in all windows, so ids never repeat within a viewer. Color
// stays at the Region defaults when the request has none.
void StandinViewer::AddRegion(Call& call, Region region)
{
    region.id = nextRegionId_++;
    call.req.Color(region.r, region.g, region.b);
    region.isMovable = call.req.Bool("isMovable");
    region.name = call.req.Text("name");
    call.win->regions.push_back(region);
    call.reply.Int("RegionID", region.id);
}

void StandinViewer::AnswerRegionAdd(Call& call)
{
    if (!call.NeedWindow())
        return;
    Region r;
    r.type = call.req.Text("regionType");
    r.cx = call.req.Float("cx");
    r.cy = call.req.Float("cy");
    r.w = call.req.Float("w");
    r.h = call.req.Float("h");
    AddRegion(call, r);
}

void StandinViewer::AnswerLineAdd(Call& call)
{
    if (!call.NeedWindow())
        return;
    Region r;
    r.isLine = true;
    r.x0 = call.req.Float("x0");
    r.y0 = call.req.Float("y0");
    r.x1 = call.req.Float("x1");
    r.y1 = call.req.Float("y1");
    r.width = call.req.Float("width");
    AddRegion(call, r);
}

// Removes regions only; lines stay.
void StandinViewer::AnswerRegionClear(Call& call)
{
    if (!call.NeedWindow())
        return;
    std::vector<Region>& regions = call.win->regions;
    regions.erase(std::remove_if(regions.begin(), regions.end(), [](const Region& r) { return !r.isLine; }),
                  regions.end());
}

// No ids leave the matrix empty, and it is still serialized. With ids 4 and 7, Create(1, 2) gives
// list(0,0)=4 and list(0,1)=7.
void StandinViewer::ReplyIdList(Call& call, bool lines)
{
    if (!call.NeedWindow())
        return;
    std::vector<std::int32_t> ids;
    for (const Region& r : call.win->regions)
        if (r.isLine == lines)
            ids.push_back(r.id);
    // A column vector (one column, a row per id) in the core's 32-bit matrix
    // element.
    LwLongMatrix list;
    if (!ids.empty()) {
        list.Create(1, static_cast<int>(ids.size()));
        for (std::size_t i = 0; i < ids.size(); ++i)
            list(0, static_cast<int>(i)) = ids[i];
    }
    SerializeMatrix(call.reply.Doc(), "IDList", list, "b");
}

void StandinViewer::AnswerRegionGetIDList(Call& call)
{
    ReplyIdList(call, false);
}

void StandinViewer::AnswerLineGetIDList(Call& call)
{
    ReplyIdList(call, true);
}

// Points into the window's region vector, so it stays valid only until that vector changes.
const Region* StandinViewer::RequestedRegion(Call& call)
{
    if (!call.NeedWindow())
        return nullptr;
    const std::int32_t rid = call.req.Int("RegionID");
    const std::vector<Region>& regions = call.win->regions;
    const auto r =
        std::find_if(regions.begin(), regions.end(), [rid](const Region& x) { return x.id == rid; });
    if (r == regions.end()) {
        call.reply.Text("ReturnCode", "Region is not found");
        return nullptr;
    }
    return &*r;
}

void StandinViewer::AnswerRegionGet(Call& call)
{
    const Region* r = RequestedRegion(call);
    if (r == nullptr)
        return;
    ReplyWriter& reply = call.reply;
    reply.Text("regionType", r->type);
    reply.Float("cx", r->cx);
    reply.Float("cy", r->cy);
    reply.Float("w", r->w);
    reply.Float("h", r->h);
    reply.Doc().OpenRack("color");
    reply.Int("r", r->r);
    reply.Int("g", r->g);
    reply.Int("b", r->b);
    reply.Doc().CloseRack("color");
    reply.Bool("isMovable", r->isMovable);
    reply.Text("name", r->name);
}

// Measured on the window's image, or on the current entry's image for a series window.
void StandinViewer::AnswerRegionGetIMinMaxAverage(Call& call)
{
    const Region* r = RequestedRegion(call);
    if (r == nullptr)
        return;
    float mn, mx, avg;
    RegionStatistics(*call.image, *r, mn, mx, avg);
    call.reply.Float("min", mn);
    call.reply.Float("max", mx);
    call.reply.Float("average", avg);
}

// The window's own key map, or the current entry's for a series window.
void StandinViewer::AnswerImageKeyDoubleGet(Call& call)
{
    if (call.NeedWindow())
        SerializeValueMap(*call.keyDouble, call.reply.Doc(), "ImageKeyDouble");
}

void StandinViewer::AnswerImageKeyDoubleSet(Call& call)
{
    if (call.NeedWindow())
        SerializeValueMap(*call.keyDouble, call.req.Doc(), "ImageKeyDouble");
}

void StandinViewer::AnswerImageKeyStringGet(Call& call)
{
    if (call.NeedWindow())
        SerializeTextMap(*call.keyString, call.reply.Doc(), "ImageKeyString");
}

void StandinViewer::AnswerImageKeyStringSet(Call& call)
{
    if (call.NeedWindow())
        SerializeTextMap(*call.keyString, call.req.Doc(), "ImageKeyString");
}

// Series-wide maps live on the window itself, so plain windows accept them too.
void StandinViewer::AnswerSeriesKeyDoubleGet(Call& call)
{
    if (call.NeedWindow())
        SerializeValueMap(call.win->seriesKeyDouble, call.reply.Doc(), "SeriesKeyDouble");
}

void StandinViewer::AnswerSeriesKeyDoubleSet(Call& call)
{
    if (call.NeedWindow())
        SerializeValueMap(call.win->seriesKeyDouble, call.req.Doc(), "SeriesKeyDouble");
}

void StandinViewer::AnswerSeriesKeyStringGet(Call& call)
{
    if (call.NeedWindow())
        SerializeTextMap(call.win->seriesKeyString, call.reply.Doc(), "SeriesKeyString");
}

void StandinViewer::AnswerSeriesKeyStringSet(Call& call)
{
    if (call.NeedWindow())
        SerializeTextMap(call.win->seriesKeyString, call.req.Doc(), "SeriesKeyString");
}

// Addresses the entry named by "index", growing the series when the index is past the end.
void StandinViewer::AnswerSeriesIndexKeyDoubleGet(Call& call)
{
    if (SeriesEntry* e = call.RequestedEntry())
        SerializeValueMap(e->indexKeyDouble, call.reply.Doc(), "SeriesIndexKeyDouble");
}

void StandinViewer::AnswerSeriesIndexKeyDoubleSet(Call& call)
{
    if (SeriesEntry* e = call.RequestedEntry())
        SerializeValueMap(e->indexKeyDouble, call.req.Doc(), "SeriesIndexKeyDouble");
}

void StandinViewer::AnswerSeriesIndexKeyStringGet(Call& call)
{
    if (SeriesEntry* e = call.RequestedEntry())
        SerializeTextMap(e->indexKeyString, call.reply.Doc(), "SeriesIndexKeyString");
}

void StandinViewer::AnswerSeriesIndexKeyStringSet(Call& call)
{
    if (SeriesEntry* e = call.RequestedEntry())
        SerializeTextMap(e->indexKeyString, call.req.Doc(), "SeriesIndexKeyString");
}

// Zero for no window or a plain window; entries created by growth are counted too.
void StandinViewer::AnswerSeriesGetCount(Call& call)
{
    const Window* win = call.win;
    call.reply.Int("count",
                   win != nullptr && win->isSeries ? static_cast<std::int32_t>(win->entries.size()) : 0);
}

// An index past the end grows the series; a negative index or a plain window is rejected.
void StandinViewer::AnswerSeriesImageIndexSet(Call& call)
{
    const std::int32_t index = call.req.Int("index");
    if (call.EntryAt(index) == nullptr)
        call.reply.Text("ReturnCode", "Series index is not found");
    else
        call.win->currentIndex = index;
}

// Unlike SeriesImageIndexSet, only an existing entry can be loaded; the load
// completes after a few GetIsLoaded polls.
void StandinViewer::AnswerSeriesImageIndexSetWithLoadImage(Call& call)
{
    const std::int32_t index = call.req.Int("index");
    Window* win = call.win;
    SeriesEntry* e = nullptr;
    if (win != nullptr && win->isSeries && index >= 0 &&
        index < static_cast<std::int32_t>(win->entries.size()))
        e = &win->entries[static_cast<std::size_t>(index)];
    if (e == nullptr)
        call.reply.Text("ReturnCode", "Series index is not found");
    else
        win->currentIndex = index;
    // The poll count is set even when the index was not found; the load then just ends
    // unsuccessfully. With loadPolls 3, GetIsLoaded answers false, false, then true.
    loadPollsLeft_ = std::max(1, faults_.loadPolls);
    loadSuccess_ = e != nullptr && !e->unloadable && !faults_.failLoads;
}

// Ignores the window. Once the count reaches 0 it stays at 0, so every later poll reports loaded.
void StandinViewer::AnswerGetIsLoaded(Call& call)
{
    if (loadPollsLeft_ > 0)
        --loadPollsLeft_;
    const bool loaded = loadPollsLeft_ == 0;
    call.reply.Text("ReturnCode", faults_.sayOk ? faults_.successCode : "ok");
    call.reply.Bool("isLoaded", loaded);
    call.reply.Bool("isSuccess", loaded && loadSuccess_);
}

// Only records the name and the saved flag on the entry; no file is written.
void StandinViewer::AnswerSeriesImageSave(Call& call)
{
    if (SeriesEntry* e = call.RequestedEntry()) {
        e->fileName = call.req.Text("filenameUtf8");
        e->saved = true;
    }
}

// Records the path and counts saves; nothing is written to disk.
void StandinViewer::AnswerSeriesSave(Call& call)
{
    if (call.NeedWindow()) {
        call.win->seriesPath = call.req.Text("filenameUtf8");
        ++call.win->saveCount;
    }
}

void StandinViewer::AnswerSeriesSaveRenew(Call& call)
{
    if (call.NeedWindow())
        ++call.win->renewCount;
}

// The thread is started first and the context object is moved onto it. The viewer is then
// constructed through a blocking call, so it belongs to the worker thread and its servers and
// timers run there.
StandinViewerThread::StandinViewerThread() : thread_(std::make_unique<QThread>())
{
    thread_->start();
    context_ = new QObject;
    context_->moveToThread(thread_.get());
    QMetaObject::invokeMethod(
        context_, [this] { viewer_ = new StandinViewer; }, Qt::BlockingQueuedConnection);
}

// The viewer is deleted on its own thread before the thread is asked to quit and is waited for.
StandinViewerThread::~StandinViewerThread()
{
    QMetaObject::invokeMethod(
        context_,
        [this] {
            delete viewer_;
            viewer_ = nullptr;
            context_->deleteLater();
        },
        Qt::BlockingQueuedConnection);
    thread_->quit();
    thread_->wait();
}

// The call blocks, so ok is written before it is read and capturing by reference is sound.
bool StandinViewerThread::Start(std::uint16_t port, const QString& localName)
{
    bool ok = false;
    QMetaObject::invokeMethod(
        context_, [&] { ok = viewer_->Start(port, localName); }, Qt::BlockingQueuedConnection);
    return ok;
}

// Blocks until the viewer has stopped on its own thread.
void StandinViewerThread::Stop()
{
    QMetaObject::invokeMethod(
        context_, [this] { viewer_->Stop(); }, Qt::BlockingQueuedConnection);
}

}  // namespace standin
